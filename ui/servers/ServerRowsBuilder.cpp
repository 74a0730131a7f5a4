#include "ui/servers/ServerRowsBuilder.h"

#include "engine/serverlist/ServerListCopy.h"

#include <QMetaObject>
#include <QObject>

namespace velodar {

CServerListView BuildServerListView(const CServerViewRequest& request) {
    CServerListView view;
    view.serial = request.serial;
    if (!request.list)
        return view;
    // One copy, the list at a single moment, gives the captions and the rows alike.
    const CServerChannelCopy copy = CopyServerChannel(*request.list, request.channel);
    view.totals = TotalsText(copy.bothCount, copy.count);
    view.captions = CategoryCaptions(copy);
    view.rows = MakeServerListRows(copy, request.category, request.shareOnly);
    return view;
}

CServerRowsBuilder::CServerRowsBuilder(QObject* receiver, Deliver deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver)),
      m_worker([this](const CServerViewRequest& request) { Build(request); }) {}

void CServerRowsBuilder::Request(const CServerViewRequest& request) { m_worker.Request(request); }

void CServerRowsBuilder::Build(const CServerViewRequest& request) {
    CServerListView view = BuildServerListView(request);
    // The call runs on the receiver's thread, and not at all once the
    // receiver is gone.
    QMetaObject::invokeMethod(
        m_receiver, [deliver = m_deliver, view = std::move(view)]() mutable { deliver(std::move(view)); },
        Qt::QueuedConnection);
}

} // namespace velodar
