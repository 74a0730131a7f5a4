/*
 * Turns each engine report into one text line of the form "event <kind> <fields>" for the node's
 * output. No report is printed on the calling thread; each is posted to the dispatcher. The plain
 * reports go through Print. The session, search-clear, search-result and browse counter, summary
 * and folder-file reports print and then forward to login or peers inside the same posted task, so
 * the printed line comes before the forwarded call. Every task captures this, so the sink, login
 * and peers must outlive every task already posted.
 */
#include "node/NodeSink.h"

#include "node/NodeOutput.h"

namespace velodar::node {

// Takes the line by value and moves it into the task, so the text stays alive after the engine's
// caller returns; the print happens only when the dispatcher runs the task.
void CNodeSink::Print(std::string line) {
    m_dispatcher.Post([line = std::move(line)] { PrintLine(line); });
}

void CNodeSink::AddLog(const std::string& text, int kind) {
    // The kind number comes before the text so a reader can split it off first; the free text
    // passes through OneLine, as free text does throughout this file.
    Print("event log " + std::to_string(kind) + " " + OneLine(text));
}

void CNodeSink::OnSessionProgress(int step, int status) {
    // Step and status are captured by value; printing and the login call share one task, so the
    // line is printed before login sees the report.
    m_dispatcher.Post([this, step, status] {
        PrintLine("event progress " + std::to_string(step) + " " + std::to_string(status));
        m_login.OnSessionProgress(step, status);
    });
}

void CNodeSink::OnSessionLost(int socketError, int which) {
    m_dispatcher.Post([this, socketError, which] {
        PrintLine("event lost " + std::to_string(socketError) + " " + std::to_string(which));
        m_login.OnSessionLost(socketError, which);
    });
}

void CNodeSink::OnServerListDone() {
    m_dispatcher.Post([this] {
        PrintLine("event listdone");
        m_login.OnServerListDone();
    });
}

void CNodeSink::OnAccountInfo() {
    m_dispatcher.Post([this] {
        PrintLine("event account");
        m_login.OnAccountInfo();
    });
}

void CNodeSink::OnServerNotice(int value) {
    m_dispatcher.Post([this, value] {
        PrintLine("event notice " + std::to_string(value));
        m_login.OnServerNotice(value);
    });
}

void CNodeSink::OnNoteArrived() { Print("event note"); }

void CNodeSink::ShowNotifier(const std::string& text, int clickCode) {
    Print("event notifier " + std::to_string(clickCode) + " " + OneLine(text));
}

// The dialog request goes to login's chain rather than to login itself, again after the line is
// printed.
void CNodeSink::ShowLoginDialog() {
    m_dispatcher.Post([this] {
        PrintLine("event showlogin");
        m_login.Chain().ShowLoginDialog();
    });
}

void CNodeSink::OnTransferJobDone() { Print("event jobdone"); }

void CNodeSink::OnCommandDone(std::uint32_t ticket, int command, int result) {
    Print("event commanddone " + std::to_string(ticket) + " " + std::to_string(command) + " " +
          std::to_string(result));
}
void CNodeSink::OnVisitorListChanged() { Print("event visitors"); }
void CNodeSink::OnTransfersChanged() { Print("event transfers"); }

namespace {
// Renders a flag as "1" or "0" so a boolean field is always a single token.
std::string Bit(bool b) { return b ? "1" : "0"; }
} // namespace

void CNodeSink::OnSearchClear() {
    m_dispatcher.Post([this] {
        PrintLine("event searchclear");
        m_peers.OnSearchClear();
    });
}

void CNodeSink::OnSearchingMode(bool searching) { Print("event searching " + Bit(searching)); }
void CNodeSink::OnSearchProgress(int percent) { Print("event searchprogress " + std::to_string(percent)); }

void CNodeSink::OnSearchResults(const std::vector<CSearchHit>& hits) {
    // Captures hits by copy, since the engine's vector may be gone when the task runs; every hit
    // of one call is printed and forwarded within one task, in vector order.
    m_dispatcher.Post([this, hits] {
        for (const CSearchHit& hit : hits) {
            const auto& t = hit.sendTime;
            std::string time;
            // Joins the eight send-time values with commas and no spaces, so {1,2,3,4,5,6,7,8}
            // prints as "1,2,3,4,5,6,7,8" and stays one field.
            for (int i = 0; i < 8; ++i)
                time += (i ? "," : "") + std::to_string(t[i]);
            // An empty extension prints as "-" so the field count stays fixed; path and name come
            // last, and OneLine wraps the whole line here rather than the texts alone.
            PrintLine(OneLine("event searchhit " + hit.userId + " " + std::to_string(hit.type) + " " +
                              std::to_string(hit.size) + " " + time + " " + (hit.ext.empty() ? "-" : hit.ext) +
                              " " + hit.path + " " + hit.name));
            m_peers.OnSearchResult(hit);
        }
    });
}

void CNodeSink::OnSearchAutoSort(int sortChoice) { Print("event autosort " + std::to_string(sortChoice)); }

void CNodeSink::OnTransferQueued(bool queueExisted, int mode, const std::string& peerId,
                                 const std::string& remoteFolder, const std::string& name, std::int64_t size) {
    // The numeric fields come before the folder and name, which are free text, so they keep fixed
    // positions.
    Print(OneLine("event queued " + Bit(queueExisted) + " " + std::to_string(mode) + " " + peerId + " " +
                  std::to_string(size) + " " + remoteFolder + " " + name));
}

void CNodeSink::OnTransferRowsChanged(const std::string& peerId) { Print(OneLine("event rows " + peerId)); }
void CNodeSink::OnTransferPeerRemoved(const std::string& peerId) { Print(OneLine("event peerremoved " + peerId)); }
void CNodeSink::OnClientTransfersChanged() { Print("event clienttransfers"); }

// The generation argument of the browse reports is never printed.
void CNodeSink::OnBrowseConnectedLook(std::uint32_t, bool connected) { Print("event browse connected " + Bit(connected)); }

void CNodeSink::OnBrowseWelcome(std::uint32_t, const std::string& peerId, const std::string& text) {
    Print(OneLine("event browse welcome " + peerId + " " + text));
}

void CNodeSink::OnBrowseNoServer(std::uint32_t) { Print("event browse noserver"); }

void CNodeSink::OnBrowseServer(std::uint32_t, const std::string& peerId, std::uint32_t accountValue) {
    Print(OneLine("event browse server " + peerId + " " + std::to_string(accountValue)));
}

void CNodeSink::OnBrowsePath(std::uint32_t, bool root, const std::string& path) {
    Print(OneLine("event browse path " + Bit(root) + " " + path));
}

void CNodeSink::OnBrowseShareFolder(std::uint32_t, const std::string& name, const std::string& description,
                                    int permissions) {
    Print(OneLine("event browse share " + name + " " + std::to_string(permissions) + " " + description));
}

void CNodeSink::OnBrowseEntry(std::uint32_t, const std::string& name, std::uint64_t size, int type,
                              const std::uint16_t (&time)[8]) {
    (void)time;
    // The eight-value time of an entry is not printed; only type, size and name are.
    Print(OneLine("event browse entry " + std::to_string(type) + " " + std::to_string(size) + " " + name));
}

void CNodeSink::OnBrowseUploadCounters(std::uint32_t, std::uint32_t current, std::uint32_t limit,
                                       std::uint32_t speed) {
    m_dispatcher.Post([this, current, limit, speed] {
        PrintLine("event browse counters " + std::to_string(current) + " " + std::to_string(limit) + " " +
                  std::to_string(speed));
        // Peers are told only that the counters changed; the values themselves are printed but not
        // forwarded.
        m_peers.OnUploadCounters();
    });
}

void CNodeSink::OnBrowseSummary(std::uint32_t, std::uint32_t files, std::uint32_t folders, std::uint64_t totalSize,
                                const std::string& path) {
    m_dispatcher.Post([this, files, folders, totalSize, path] {
        PrintLine(OneLine("event browse summary " + std::to_string(files) + " " + std::to_string(folders) + " " +
                          std::to_string(totalSize) + " " + path));
        // Peers get the path and the file count; the folder count and total size are only printed.
        m_peers.OnSummary(path, files);
    });
}

void CNodeSink::OnBrowseFolderFile(std::uint32_t, std::uint64_t size, const std::string& localFolder,
                                   const std::string& path) {
    // Strings are captured by copy for the same reason as the search hits.
    m_dispatcher.Post([this, size, localFolder, path] {
        PrintLine(OneLine("event browse folderfile " + std::to_string(size) + " " + localFolder + " " + path));
        m_peers.OnFolderFile(size, localFolder, path);
    });
}

} // namespace velodar::node
