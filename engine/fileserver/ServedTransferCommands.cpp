/*
 * Carries out each command by finding its entry with the five-field key under the list's lock and
 * acting on it under that same lock. Stopping only queues a close with the listener, so no command
 * waits on a session thread. Removal goes through the list and is refused (Busy) while the entry
 * is active or still holds a session.
 */
#include "engine/fileserver/ServedTransferCommands.h"

#include "engine/fileserver/PeerListener.h"

namespace velodar {

namespace {

CServedTransfer* FindByKey(CServedTransferList& list, const CServedTransferKey& key) {
    return list.Find(key.peerId, key.name, key.size, key.amount, key.direction);
}

} // namespace

CServedTransferKey ServedTransferKeyOf(const CServedTransfer& entry) {
    // The amount is the total bytes so far, the same sum that a command's key passes to Find.
    return {entry.peerId, entry.name, entry.size, entry.bytesBefore + entry.bytesThisSession, entry.direction};
}

EServedCommand StopServedTransfer(CServedTransferList& list, const CServedTransferKey& key,
                                  CPeerListener* listener) {
    CServedTransferList::CLock lock(list);
    CServedTransfer* entry = FindByKey(list, key);
    if (!entry)
        return EServedCommand::Missing;
    if (!entry->session)
        return EServedCommand::Nothing;
    // The listener only queues the request; allowed under this lock.
    if (listener)
        listener->QueueSessionClose(entry->session);
    return EServedCommand::Done;
}

EServedCommand RemoveServedTransfer(CServedTransferList& list, const CServedTransferKey& key) {
    CServedTransferList::CLock lock(list);
    CServedTransfer* entry = FindByKey(list, key);
    if (!entry)
        return EServedCommand::Missing;
    // An entry keeps its session pointer until the session is released, so a finished but
    // unreleased entry is also Busy.
    if (entry->state == TRANSFER_ACTIVE || entry->session)
        return EServedCommand::Busy;
    return list.RemoveEntry(entry) ? EServedCommand::Done : EServedCommand::Busy;
}

EServedCommand StopOrRemoveServedTransfer(CServedTransferList& list, const CServedTransferKey& key,
                                          CPeerListener* listener) {
    CServedTransferList::CLock lock(list);
    CServedTransfer* entry = FindByKey(list, key);
    if (!entry)
        return EServedCommand::Missing;
    // Only an active entry with a session is stopped. An active entry without one, or a cancelled
    // entry, falls through to Nothing.
    if (entry->state == TRANSFER_ACTIVE && entry->session) {
        if (listener)
            listener->QueueSessionClose(entry->session);
        return EServedCommand::Done;
    }
    if (entry->state == TRANSFER_DONE || entry->state == TRANSFER_FAILED)
        return list.RemoveEntry(entry) ? EServedCommand::Done : EServedCommand::Busy;
    return EServedCommand::Nothing;
}

std::size_t RemoveFinishedServedTransfers(CServedTransferList& list, std::uint8_t mask) {
    std::size_t removed = 0;
    {
        CServedTransferList::CLock lock(list);
        removed = list.RemoveFinished(mask);
    }
    return removed;
}

std::size_t PruneServedTransfers(CServedTransferList& list) {
    CServedTransferList::CLock lock(list);
    return list.PruneFinished();
}

} // namespace velodar
