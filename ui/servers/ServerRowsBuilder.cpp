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
    : m_receiver(receiver), m_deliver(std::move(deliver)) {}

CServerRowsBuilder::~CServerRowsBuilder() {
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CServerRowsBuilder::Request(const CServerViewRequest& request) {
    {
        std::lock_guard lock(m_lock);
        m_pending = request;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void CServerRowsBuilder::Run() {
    for (;;) {
        CServerViewRequest request;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit || m_pending.has_value(); });
            if (m_quit)
                return;
            request = *m_pending;
            m_pending.reset();
        }
        CServerListView view = BuildServerListView(request);
        // The call runs on the receiver's thread, and not at all once the
        // receiver is gone.
        QMetaObject::invokeMethod(
            m_receiver, [deliver = m_deliver, view = std::move(view)]() mutable { deliver(std::move(view)); },
            Qt::QueuedConnection);
    }
}

} // namespace velodar
