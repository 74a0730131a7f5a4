// The total speeds: each running transfer's bytes of its current run over
// its own elapsed seconds, once more than a second has passed.

#include "app/TransferSpeeds.h"

#include <gtest/gtest.h>

#include "engine/fileserver/ServedTransferList.h"

using namespace velodar;

namespace {

class TransferSpeedsTest : public ::testing::Test {
protected:
    void TearDown() override {
        CServedTransferList::CLock lock(g_ServedTransferList);
        for (std::size_t i = g_ServedTransferList.Count(); i > 0; --i) {
            CServedTransfer* e = g_ServedTransferList.At(i - 1);
            e->session = nullptr;
            g_ServedTransferList.RemoveEntry(e);
        }
        g_ServedTransferList.SetClock(nullptr);
    }
    // A served entry started at `start` that moved `moved` bytes this session.
    CServedTransfer* Add(const std::string& peer, std::uint32_t direction, std::int64_t before,
                         std::int64_t moved, std::time_t start) {
        g_ServedTransferList.SetClock([start] { return start; });
        CServedTransferList::CLock lock(g_ServedTransferList);
        CServedTransfer* e = g_ServedTransferList.AddOrUpdate(peer, peer + ".bin", direction, 100 << 20, before,
                                                              nullptr);
        e->bytesThisSession = moved;
        return e;
    }
};

} // namespace

TEST_F(TransferSpeedsTest, TwoRunningServedTransfersCountTheirOwnRunOnly) {
    const std::time_t t0 = 1'000'000;
    // Sent at 100 KB/s for 10 s; received at 50 KB/s for 4 s after resuming
    // 90 MB: the resumed part must not count.
    Add("a", SERVED_SEND, 0, 100 * 1024 * 10, t0);
    Add("b", SERVED_RECEIVE, 90 << 20, 50 * 1024 * 4, t0 + 6);
    const CTransferSpeeds s = ComputeTransferSpeeds(t0 + 10);
    EXPECT_EQ(s.sendingKBps, 100);
    EXPECT_EQ(s.receivingKBps, 50);
}

TEST_F(TransferSpeedsTest, TheFirstSecondAndFinishedEntriesCountNothing) {
    const std::time_t t0 = 2'000'000;
    Add("a", SERVED_SEND, 0, 1 << 20, t0);
    CServedTransfer* done = Add("b", SERVED_SEND, 0, 1 << 20, t0 - 10);
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        done->state = TRANSFER_DONE;
    }
    // One second after the start is not more than one second.
    const CTransferSpeeds s = ComputeTransferSpeeds(t0 + 1);
    EXPECT_EQ(s.sendingKBps, 0);
    EXPECT_EQ(s.receivingKBps, 0);
}
