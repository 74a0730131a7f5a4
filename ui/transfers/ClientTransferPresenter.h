#pragma once
// What the my-transfers page does, without a widget: the peer list and the
// selected peer's rows from copies of the queues, the timer's refresh of the
// running item, the speed step, and every command of its buttons, menus and
// double click. The clipboard and the question go through IClientTransferUi
// so tests record them.
//
// Window thread. No engine lock is taken here: reads are the transfer
// manager's copies, and stop, resend, delete and remove run on the core's
// command thread (a stop may wait for a worker), whose reports bring the
// rows up to date.

#include "ui/main/Page.h"
#include "ui/transfers/TransferTexts.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace velodar {

class IClientTransferUi {
public:
    virtual ~IClientTransferUi() = default;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void CopyText(const std::string& text) = 0;
};

class CClientTransferPresenter {
public:
    CClientTransferPresenter(IPageHost& host, IClientTransferUi& ui);

    // Copies the queues again. The first copy selects the first peer; a peer
    // whose queue is new or gained items becomes the selected one (a request
    // brings its queue forward); a selected peer whose queue went leaves no
    // selection.
    void Refresh();
    // The page's timer: the running item of the selected peer gets its look
    // (its refresh time becomes now), then the queues are copied again.
    void Tick();

    const std::vector<std::string>& Peers() const { return m_peers; }
    // The selected peer's ID, empty for none; matched exactly, never by a
    // prefix of another ID.
    const std::string& SelectedPeer() const { return m_selected; }
    int SelectedIndex() const;
    // The user's choice in the peer list (an empty ID or one not listed
    // clears the selection).
    void SelectPeer(const std::string& peerId);
    const std::vector<CClientRow>& Rows() const { return m_rows; }

    // Bytes per second for the two graphs (0 while logged out).
    CClientSpeeds SpeedStep(std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr)));

    // A command of the transfer list on the selected rows, in list order
    // (copies). Commands that need no row (open the download folder) run
    // without one.
    void RunTransferCommand(int command, const std::vector<CClientRow>& selected);
    // A double click on a row, by its state.
    void DoubleClick(const CClientRow& row);
    // A command of the peer list on the selected peer.
    void RunPeerCommand(int command);
    void Browse(const std::string& userId);
    void Help();

    // The download folder as the settings name it.
    static std::string DownloadFolder();

private:
    void Stop(const CClientRow& row);
    void Resend(const CClientRow& row);
    void Open(const CClientRow& row);
    void ApplySnapshot(const std::vector<CTransferManager::CQueueView>& queues);

    IPageHost& m_host;
    IClientTransferUi& m_ui;
    bool m_first = true;
    CClientSpeeds m_lastSpeeds; // the last step's, for a step that found the queues busy
    std::vector<std::string> m_peers;
    std::vector<std::size_t> m_counts; // items of each peer at the last copy
    std::string m_selected;
    std::vector<CClientRow> m_rows;
};

} // namespace velodar
