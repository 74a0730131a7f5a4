#pragma once
// The my-transfers page's rows made from copies of the queues, away from
// the window: each build formats only the items whose copy changed since
// the build before and says, as an edit script, how its rows differ from
// that build's, so the window changes only what changed. It also decides
// which peer is selected: the first copy selects the first peer, unless the
// user chose one; a peer whose queue is new or gained items comes forward;
// a peer whose queue went leaves no selection; otherwise the selection
// stays (requests made before a build was shown do not undo it).
//
// No lock and no thread here: one caller at a time (CClientRowSource).

#include "ui/transfers/TransferTexts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velodar {

// Rows [first, first + count).
struct CRowRange {
    int first = 0;
    int count = 0;
    bool operator==(const CRowRange&) const = default;
};

// From one build's rows to the next: the removed ranges in the earlier
// rows' numbering, the inserted ranges and the rows kept whose texts or
// identity changed in the later rows' numbering; each list ascending and
// its ranges apart (never touching).
struct CRowEdits {
    std::vector<CRowRange> removed;
    std::vector<CRowRange> inserted;
    std::vector<CRowRange> changed;
};

// What the page asks for.
struct CClientRowsRequest {
    // The peer the user chose last (empty for none); it counts only when
    // that choice is newer than the builder's last request's.
    std::string peer;
    // The page's timer: the selected peer's running item gets its look (its
    // refresh time becomes now) before the copy.
    bool tick = false;
    // The user's choices of a peer so far (0 before the first).
    std::uint64_t choice = 0;
};

struct CClientRowsUpdate {
    std::uint64_t serial = 0; // this build's, growing from 1
    std::uint64_t base = 0;   // the build the edits lead from; 0 for none
    std::uint64_t choice = 0; // the request's
    std::vector<std::string> peers;
    std::vector<std::size_t> counts; // items of each peer
    std::string selected;            // empty for none
    // The selected peer's rows (never null) and their keys, as the table
    // model keys them.
    std::shared_ptr<const std::vector<CClientRow>> rows;
    std::shared_ptr<const std::vector<std::string>> keys;
    CRowEdits edits;
};

// What identifies a row's item: its peer, name and mode.
std::string ClientItemKey(const CClientRow& row);

class CClientRowsBuilder {
public:
    CClientRowsBuilder();

    // restored: the queues grew by the start-up restore since the last
    // build (and by nothing else, as no request runs beside it). Restored
    // items bring no peer forward: until the user chooses, the first copy's
    // choice holds, the first peer.
    CClientRowsUpdate Build(const std::vector<CTransferManager::CQueueView>& queues,
                            const CClientRowsRequest& request, bool restored = false);

private:
    std::string Select(const std::vector<CTransferManager::CQueueView>& queues, const CClientRowsRequest& request,
                       bool restored);

    std::uint64_t m_serial = 0;
    std::uint64_t m_choice = 0; // the last request's
    bool m_firstPeer = false;   // the selection is still the first copy's choice
    std::vector<std::string> m_peers;
    std::vector<std::size_t> m_counts;
    std::string m_peer; // the selected peer, whose rows the last build made
    std::vector<CTransferSession::CItemView> m_items;
    std::vector<bool> m_active; // whether each of m_items was the running row
    std::shared_ptr<const std::vector<CClientRow>> m_rows;
    std::shared_ptr<const std::vector<std::string>> m_keys;
    // The build before the last one: the window lets go of it once the
    // last one is shown, and its rows are freed here, not there.
    std::shared_ptr<const std::vector<CClientRow>> m_retiredRows;
    std::shared_ptr<const std::vector<std::string>> m_retiredKeys;
};

} // namespace velodar
