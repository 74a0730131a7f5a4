/*
 * Declares the node's engine sink, a thin adapter holding references to the dispatcher, login and
 * peers. Each override posts a task that prints one event line and sometimes forwards the report.
 * The sink owns none of the three objects; the caller creates them first and keeps them alive past
 * the last posted task.
 */
#pragma once
// The node's event sink: every report of the engine is posted to the
// dispatcher, which prints it as one line and hands the session reports to
// login (the chain and its glue), in the order they came. Called from any engine thread;
// never blocks.

#include "engine/core/EventSink.h"
#include "app/AppLogin.h"
#include "node/NodeDispatcher.h"
#include "node/NodePeers.h"

namespace velodar::node {

// Every override returns void and does its work later on the dispatcher, so returning from an
// override does not mean the line was printed yet.
class CNodeSink : public IEventSink {
public:
    // Stores references only; the three objects must outlive the sink and every task it posted.
    CNodeSink(CNodeDispatcher& dispatcher, CAppLogin& login, CNodePeers& peers)
        : m_dispatcher(dispatcher), m_login(login), m_peers(peers) {}

    void AddLog(const std::string& text, int kind) override;
    void OnSessionProgress(int step, int status) override;
    void OnSessionLost(int socketError, int which) override;
    void OnServerListDone() override;
    void OnAccountInfo() override;
    void OnServerNotice(int value) override;
    void OnNoteArrived() override;
    void ShowNotifier(const std::string& text, int clickCode) override;
    void ShowLoginDialog() override;
    void OnTransferJobDone() override;
    void OnCommandDone(std::uint32_t ticket, int command, int result) override;
    void OnVisitorListChanged() override;
    void OnTransfersChanged() override;

    void OnSearchClear() override;
    void OnSearchingMode(bool searching) override;
    void OnSearchProgress(int percent) override;
    void OnSearchResults(const std::vector<CSearchHit>& hits) override;
    void OnSearchAutoSort(int sortChoice) override;

    void OnTransferQueued(bool queueExisted, int mode, const std::string& peerId, const std::string& remoteFolder,
                          const std::string& name, std::int64_t size) override;
    void OnTransferRowsChanged(const std::string& peerId) override;
    void OnTransferPeerRemoved(const std::string& peerId) override;
    void OnClientTransfersChanged() override;

    void OnBrowseConnectedLook(std::uint32_t generation, bool connected) override;
    void OnBrowseWelcome(std::uint32_t generation, const std::string& peerId, const std::string& text) override;
    void OnBrowseNoServer(std::uint32_t generation) override;
    void OnBrowseServer(std::uint32_t generation, const std::string& peerId, std::uint32_t accountValue) override;
    void OnBrowsePath(std::uint32_t generation, bool root, const std::string& path) override;
    void OnBrowseShareFolder(std::uint32_t generation, const std::string& name, const std::string& description,
                             int permissions) override;
    void OnBrowseEntry(std::uint32_t generation, const std::string& name, std::uint64_t size, int type,
                       const std::uint16_t (&time)[8]) override;
    void OnBrowseUploadCounters(std::uint32_t generation, std::uint32_t current, std::uint32_t limit,
                                std::uint32_t speed) override;
    void OnBrowseSummary(std::uint32_t generation, std::uint32_t files, std::uint32_t folders,
                         std::uint64_t totalSize, const std::string& path) override;
    void OnBrowseFolderFile(std::uint32_t generation, std::uint64_t size, const std::string& localFolder,
                            const std::string& path) override;

private:
    // Posts one finished line for printing; used by the reports that need no forwarding.
    void Print(std::string line);

    // Runs every task the sink posts.
    CNodeDispatcher& m_dispatcher;
    // Receives the session progress, loss, server list, account and notice reports, and through
    // its chain the login dialog request.
    CAppLogin& m_login;
    // Receives the search clears and results and the browse counters, summary and folder-file
    // reports.
    CNodePeers& m_peers;
};

} // namespace velodar::node
