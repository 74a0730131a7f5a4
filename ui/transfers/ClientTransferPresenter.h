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
// rows up to date; the names of the rows a command acts on are read there
// too. The page's copies of thousands of items are made and
// formatted on the feed's thread (CClientRowFeed) and reach the window as
// builds with an edit script.

#include "ui/main/Page.h"
#include "ui/transfers/ClientRowFeed.h"
#include "ui/transfers/TransferTexts.h"

#include <ctime>
#include <memory>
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

// The rows a command acts on: a build's rows (shared and never changed, so
// any thread may read them) and the selected ranges of them, ascending and
// apart. The window hands over only the ranges; the rows' names are read
// where the command runs.
struct CClientSelection {
    std::shared_ptr<const std::vector<CClientRow>> rows;
    std::vector<CRowRange> ranges;

    // Every row of these copies.
    static CClientSelection Of(std::vector<CClientRow> rows);
    // Ranges in any order, overlapping or past the rows, made ascending,
    // apart and inside them.
    static CClientSelection Of(std::shared_ptr<const std::vector<CClientRow>> rows, std::vector<CRowRange> ranges);
    std::size_t Count() const;
    bool Empty() const { return Count() == 0; }
    // The first selected row; null for none.
    const CClientRow* First() const;
    template <class F>
    void ForEach(F each) const {
        for (const CRowRange& r : ranges)
            for (int i = r.first; i < r.first + r.count; ++i)
                each((*rows)[static_cast<std::size_t>(i)]);
    }
};

class CClientTransferPresenter {
public:
    CClientTransferPresenter(IPageHost& host, IClientTransferUi& ui);
    ~CClientTransferPresenter();

    // Copies the queues again, now. The first copy selects the first peer; a
    // peer whose queue is new or gained items becomes the selected one (a
    // request brings its queue forward); a selected peer whose queue went
    // leaves no selection.
    void Refresh();
    // The page's timer: the running item of the selected peer gets its look
    // (its refresh time becomes now), then the queues are copied again.
    void Tick();
    // The same through the feed once it runs (StartFeed): the copy is made
    // on the feed's thread and comes back through Apply.
    void RequestRefresh();
    void RequestTick();
    // The page's first copy: now when the queues hold few items, else (the
    // start-up restore may have queued thousands) through the feed.
    void RefreshFirst();

    // From now on the requests go to a thread of the page's own; each build
    // goes to deliver on that thread, which brings it to Apply on the
    // window's.
    void StartFeed(CClientRowFeed::Deliver deliver);
    // A build to show. false when it is stale: a later one is shown, or the
    // user chose a peer after it was asked for (the choice's own build
    // follows).
    bool Apply(const CClientRowsUpdate& update);
    // The build shown (serial 0 before the first).
    const CClientRowsUpdate& Shown() const { return m_shown; }

    const std::vector<std::string>& Peers() const { return m_shown.peers; }
    // The selected peer's ID, empty for none; matched exactly, never by a
    // prefix of another ID.
    const std::string& SelectedPeer() const { return m_selected; }
    int SelectedIndex() const;
    // The user's choice in the peer list (an empty ID or one not listed
    // clears the selection). A short list is copied at once; a long one,
    // with the feed running, comes from the feed.
    void SelectPeer(const std::string& peerId);
    const std::vector<CClientRow>& Rows() const { return *m_shown.rows; }

    // Bytes per second for the two graphs (0 while logged out).
    CClientSpeeds SpeedStep(std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr)));

    // A command of the transfer list on the selected rows, in list order
    // (copies). Commands that need no row (open the download folder) run
    // without one.
    void RunTransferCommand(int command, const std::vector<CClientRow>& selected);
    // The same on a selection of a build's rows: of thousands, the window
    // reads only the running ones' states; their names are read on the
    // core's command thread.
    void RunTransferCommandOn(int command, const CClientSelection& selected);
    // A double click on a row, by its state.
    void DoubleClick(const CClientRow& row);
    // A command of the peer list on the selected peer.
    void RunPeerCommand(int command);
    void Browse(const std::string& userId);
    void Help();

    // The download folder as the settings name it.
    static std::string DownloadFolder();

    // The most rows a peer's list may have to be copied on the window
    // thread when the user chooses it.
    static constexpr std::size_t kShortList = 1000;

private:
    // One command for all the rows, whatever their peers.
    void Stop(const CClientSelection& rows);
    void Resend(const CClientSelection& rows);
    void Delete(const CClientSelection& rows, bool withFile);
    void Open(const CClientRow& row);
    CClientRowsRequest RequestNow(bool tick) const;
    // The peer's items at the last build shown.
    std::size_t CountOf(const std::string& peerId) const;

    IPageHost& m_host;
    IClientTransferUi& m_ui;
    std::uint64_t m_choice = 0; // the user's choices of a peer so far
    CClientSpeeds m_lastSpeeds; // the last step's, for a step that found the queues busy
    std::string m_selected;
    CClientRowsUpdate m_shown;
    CClientRowSource m_source;
    std::unique_ptr<CClientRowFeed> m_feed; // after m_source: it ends first
};

} // namespace velodar
