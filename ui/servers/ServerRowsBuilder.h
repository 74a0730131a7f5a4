#pragma once
// Builds what the online servers page shows off the window thread: one copy
// of a channel of the online list (its lock held only while it copies),
// the totals, the category captions and the rows of one category. The
// newest request wins: requests made while one is built replace each
// other, and each result carries the serial of its request. Results come
// back on the window thread, through the receiver's event queue, and are
// dropped once the receiver has gone. The receiver must outlive the
// builder (the page owns it), so the build thread never sees it go.
//
// Threads: the constructor, Request and the destructor on the window
// thread; the build on a thread of its own, joined by the destructor.

#include "engine/util/NewestRequestWorker.h"
#include "ui/servers/ServerListTexts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace velodar {

class CServerList;

struct CServerListView {
    std::uint64_t serial = 0;
    std::string totals;
    std::vector<std::string> captions;
    std::vector<CServerListRow> rows;
};

struct CServerViewRequest {
    CServerList* list = nullptr; // lives longer than the builder
    int channel = 0;
    int category = 0;
    bool shareOnly = true;
    std::uint64_t serial = 0;
};

// The view as the list holds it now (any thread).
CServerListView BuildServerListView(const CServerViewRequest& request);

class CServerRowsBuilder {
public:
    using Deliver = std::function<void(CServerListView)>;

    CServerRowsBuilder(QObject* receiver, Deliver deliver);
    CServerRowsBuilder(const CServerRowsBuilder&) = delete;
    CServerRowsBuilder& operator=(const CServerRowsBuilder&) = delete;

    void Request(const CServerViewRequest& request);

private:
    void Build(const CServerViewRequest& request);

    QObject* m_receiver;
    Deliver m_deliver;
    TNewestRequestWorker<CServerViewRequest> m_worker; // last: it goes first
};

} // namespace velodar
