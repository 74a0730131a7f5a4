// The page's commands on the served list: they find the entry by its copied
// identity, refuse to remove what runs or is held, and leave alone what is
// gone.

#include "engine/fileserver/ServedTransferCommands.h"

#include <gtest/gtest.h>

using namespace velodar;

namespace {

// A session whose StopSession does nothing; an entry pointing at it is held, so the commands must
// refuse to remove that entry.
class HeldSession : public IPeerSessionControl {
public:
    void StopSession() override {}
};

class ServedTransferCommandsTest : public ::testing::Test {
protected:
    // Adds an entry under the list's lock with 10 bytes from before and 5 in this session, so its
    // key's amount comes to 15; callers take the key at once, before any command can remove the
    // entry.
    CServedTransfer* Add(const std::string& name, std::uint8_t state, IPeerSessionControl* session) {
        CServedTransferList::CLock lock(list);
        CServedTransfer* e = list.AddOrUpdate("B", name, SERVED_SEND, 100, 10, session);
        e->bytesThisSession = 5;
        e->state = state;
        return e;
    }
    // RemoveEntry refuses an entry that still has a session, so each entry is cut loose first;
    // walking from the end keeps the remaining indices valid as entries go.
    void TearDown() override {
        CServedTransferList::CLock lock(list);
        for (std::size_t i = list.Count(); i > 0; --i) {
            list.At(i - 1)->session = nullptr;
            list.RemoveEntry(list.At(i - 1));
        }
    }
    CServedTransferList list;
    HeldSession session;
};

} // namespace

TEST_F(ServedTransferCommandsTest, RemoveAndDoubleClickByStateAndSession) {
    struct Case {
        const char* name;
        std::uint8_t state;
        bool held;
        EServedCommand remove;
        EServedCommand doubleClick;
    };
    const Case cases[] = {
        {"running", TRANSFER_ACTIVE, true, EServedCommand::Busy, EServedCommand::Done},
        {"running, released", TRANSFER_ACTIVE, false, EServedCommand::Busy, EServedCommand::Nothing},
        {"done, held", TRANSFER_DONE, true, EServedCommand::Busy, EServedCommand::Busy},
        {"done", TRANSFER_DONE, false, EServedCommand::Done, EServedCommand::Done},
        {"failed", TRANSFER_FAILED, false, EServedCommand::Done, EServedCommand::Done},
        {"cancelled", TRANSFER_CANCELLED, false, EServedCommand::Done, EServedCommand::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is a copy taken before any command runs, so it stays usable after the entry it
        // came from has been removed.
        const CServedTransferKey key = ServedTransferKeyOf(*Add(c.name, c.state, c.held ? &session : nullptr));
        EXPECT_EQ(key.amount, 15);
        EXPECT_EQ(StopOrRemoveServedTransfer(list, key, nullptr), c.doubleClick);
        // A double-click that succeeds on a finished entry removes it, while on a running one it
        // stops the session and leaves the entry listed, so only the former counts as gone.
        const bool gone = c.doubleClick == EServedCommand::Done && c.state != TRANSFER_ACTIVE;
        if (!gone) {
            EXPECT_EQ(RemoveServedTransfer(list, key), c.remove);
        }
        CServedTransferList::CLock lock(list);
        // The copied amount is passed too, but Find ignores the amount moved.
        const bool listed = list.Find(key.peerId, key.name, key.size, key.amount, key.direction) != nullptr;
        EXPECT_EQ(listed, !(gone || (c.remove == EServedCommand::Done)));
    }
}

TEST_F(ServedTransferCommandsTest, AGoneEntryIsMissingAndStopNeedsASession) {
    CServedTransferKey key = ServedTransferKeyOf(*Add("a", TRANSFER_DONE, nullptr));
    // With no session to stop, a finished entry gives Nothing; once it is removed, both commands
    // report Missing.
    EXPECT_EQ(StopServedTransfer(list, key, nullptr), EServedCommand::Nothing);
    EXPECT_EQ(RemoveServedTransfer(list, key), EServedCommand::Done);
    EXPECT_EQ(RemoveServedTransfer(list, key), EServedCommand::Missing);
    EXPECT_EQ(StopServedTransfer(list, key, nullptr), EServedCommand::Missing);
    const CServedTransferKey held = ServedTransferKeyOf(*Add("b", TRANSFER_ACTIVE, &session));
    EXPECT_EQ(StopServedTransfer(list, held, nullptr), EServedCommand::Done);
    // Another direction is another entry.
    CServedTransferKey other = held;
    other.direction = SERVED_RECEIVE;
    EXPECT_EQ(StopServedTransfer(list, other, nullptr), EServedCommand::Missing);
}

TEST_F(ServedTransferCommandsTest, RemoveFinishedKeepsRunningAndHeldEntries) {
    Add("run", TRANSFER_ACTIVE, &session);
    Add("held", TRANSFER_DONE, &session);
    Add("done", TRANSFER_DONE, nullptr);
    Add("failed", TRANSFER_FAILED, nullptr);
    // Only the detached done and failed entries go; the running one and the held finished one
    // stay, leaving two.
    EXPECT_EQ(RemoveFinishedServedTransfers(list, kTransferFinishedMask), 2u);
    EXPECT_EQ(list.Snapshot().size(), 2u);
    EXPECT_EQ(PruneServedTransfers(list), 0u) << "a short list is not pruned";
}
