#pragma once
// The server-operation page's commands on the served-transfer list, each a
// short list operation under the list's own lock, so window code never
// takes it. A command names its entry by the identity the page copied out
// (peer, name, size, amount, direction); an entry that has gone meanwhile
// is simply not found.
//
// Any thread; none of them waits for a session.

#include "engine/fileserver/ServedTransferList.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velodar {

class CPeerListener;

struct CServedTransferKey {
    std::string peerId;
    std::string name;
    std::int64_t size = 0;
    std::int64_t amount = 0; // bytes before + bytes this session
    std::uint32_t direction = SERVED_SEND;
};

CServedTransferKey ServedTransferKeyOf(const CServedTransfer& entry);

enum class EServedCommand {
    Done,    // the entry was removed, or its session was asked to stop
    Busy,    // the entry runs or holds its session: it stays
    Missing, // no such entry (any more)
    Nothing, // found, but the command had nothing to do for its state
};

// Asks the listener to stop the session of that entry (the entry's current
// session, read under the lock). Nothing when the entry holds no session.
EServedCommand StopServedTransfer(CServedTransferList& list, const CServedTransferKey& key,
                                  CPeerListener* listener);

// Removes the entry unless it runs or holds a session (Busy then).
EServedCommand RemoveServedTransfer(CServedTransferList& list, const CServedTransferKey& key);

// A double click: a running entry with a session is stopped, a failed or
// completed one is removed; any other state does nothing.
EServedCommand StopOrRemoveServedTransfer(CServedTransferList& list, const CServedTransferKey& key,
                                          CPeerListener* listener);

// Every released entry whose state has a bit in mask; how many went.
std::size_t RemoveFinishedServedTransfers(CServedTransferList& list, std::uint8_t mask);

// The page's clean-up of a long list (CServedTransferList::PruneFinished).
std::size_t PruneServedTransfers(CServedTransferList& list);

} // namespace velodar
