/*
 * Checks the list of served transfers, whose entries are identified by peer, file name, size and
 * direction, on a clock the fixture sets. Adding with an identity already listed reuses that entry
 * and starts a new session on it. An entry with a session attached can't be removed, and an add
 * that finds forty entries prunes the detached finished ones. Reports to the event sink wait until
 * the outermost lock is released. A snapshot stamps active entries with the current time and
 * measures speed and time left from their copies.
 */
#include "engine/fileserver/ServedTransferList.h"

#include "ListSinkFixture.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

class FakeSession : public IPeerSessionControl {
public:
    void StopSession() override {}
};

class ServedTransferListTest : public testing::Test {
protected:
    void SetUp() override {
        // Entries take their start and sample times from m_now, so the tests move time by
        // assigning it.
        m_list.SetClock([this] { return m_now; });
        // Every report to the sink makes it read a snapshot, and TearDown expects the sink's
        // reportsUnderLock count to be zero at the end.
        m_sink.probe = [this] { (void)m_list.Snapshot(); };
        SetEventSink(&m_sink);
    }
    void TearDown() override {
        SetEventSink(nullptr);
        EXPECT_EQ(m_sink.reportsUnderLock, 0);
    }

    // One finished transfer whose session has gone.
    void AddFinished(const std::string& name, std::uint8_t state) {
        // The session lives only for this call, so it is detached before it goes out of scope; the
        // entry is then left without a session and can be removed or pruned.
        FakeSession s;
        CServedTransferList::CLock lock(m_list);
        CServedTransfer* e = m_list.AddOrUpdate("peer", name, SERVED_SEND, 100, 0, &s);
        e->state = state;
        m_list.DetachSession(&s);
    }

    CServedTransferList m_list;
    test::CListSink m_sink;
    std::time_t m_now = 1000;
};

TEST_F(ServedTransferListTest, ResumedTransferReusesItsEntry) {
    FakeSession s1, s2;
    CServedTransferList::CLock lock(m_list);
    CServedTransfer* e = m_list.AddOrUpdate("alice", "a.avi", SERVED_SEND, 5000, 0, &s1);
    e->bytesThisSession = 1200;
    e->state = TRANSFER_FAILED;
    m_list.DetachSession(&s1);

    m_now = 2000;
    // The same peer, name, direction and size find the old entry: the amount passed becomes
    // bytesBefore, this session's bytes restart at zero, and both times take the clock's 2000.
    CServedTransfer* again = m_list.AddOrUpdate("alice", "a.avi", SERVED_SEND, 5000, 1200, &s2);
    EXPECT_EQ(again, e);
    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_EQ(again->bytesBefore, 1200);
    EXPECT_EQ(again->bytesThisSession, 0);
    EXPECT_EQ(again->state, TRANSFER_ACTIVE);
    EXPECT_EQ(again->session, &s2);
    EXPECT_EQ(again->startTime, 2000);
    EXPECT_EQ(again->lastSampleTime, 2000);
}

TEST_F(ServedTransferListTest, AnyDifferenceMakesANewEntry) {
    FakeSession s;
    CServedTransferList::CLock lock(m_list);
    m_list.AddOrUpdate("alice", "a.avi", SERVED_SEND, 5000, 0, &s);
    m_list.AddOrUpdate("alice", "a.avi", SERVED_SEND, 5001, 0, &s);    // size
    m_list.AddOrUpdate("alice", "a.avi", SERVED_RECEIVE, 5000, 0, &s); // direction
    m_list.AddOrUpdate("bob", "a.avi", SERVED_SEND, 5000, 0, &s);      // peer
    m_list.AddOrUpdate("alice", "b.avi", SERVED_SEND, 5000, 0, &s);    // name
    EXPECT_EQ(m_list.Count(), 5u);
    // Find ignores the amount moved.
    CServedTransfer* found = m_list.Find("alice", "a.avi", 5001, 777, SERVED_SEND);
    ASSERT_NE(found, nullptr);
    // Entries keep the order they were added in, so the one with size 5001, added second, is
    // At(1).
    EXPECT_EQ(found, m_list.At(1));
    EXPECT_EQ(m_list.Find("alice", "c.avi", 5000, 0, SERVED_SEND), nullptr);
}

TEST_F(ServedTransferListTest, AttachedEntryCannotBeRemoved) {
    FakeSession s;
    CServedTransferList::CLock lock(m_list);
    CServedTransfer* e = m_list.AddOrUpdate("alice", "a.avi", SERVED_SEND, 10, 0, &s);
    e->state = TRANSFER_DONE;
    // Done but still attached: neither a single removal nor RemoveFinished may take it.
    EXPECT_FALSE(m_list.RemoveEntry(e));
    EXPECT_EQ(m_list.RemoveFinished(kTransferFinishedMask), 0u);
    EXPECT_EQ(m_list.Count(), 1u);
    m_list.DetachSession(&s);
    EXPECT_TRUE(m_list.RemoveEntry(e));
    EXPECT_EQ(m_list.Count(), 0u);
    // An entry that is not listed is left alone.
    CServedTransfer stranger;
    EXPECT_FALSE(m_list.RemoveEntry(&stranger));
}

TEST_F(ServedTransferListTest, RemoveFinishedTakesOnlyDetachedEntriesOfTheMask) {
    AddFinished("failed", TRANSFER_FAILED);
    AddFinished("done", TRANSFER_DONE);
    AddFinished("active but released", TRANSFER_ACTIVE);
    CServedTransferList::CLock lock(m_list);
    // A single state serves as the mask here and takes only the done entry; the full mask then
    // takes the failed one, and the released entry marked active matches neither.
    EXPECT_EQ(m_list.RemoveFinished(TRANSFER_DONE), 1u);
    EXPECT_EQ(m_list.RemoveFinished(kTransferFinishedMask), 1u);
    ASSERT_EQ(m_list.Count(), 1u);
    EXPECT_EQ(m_list.At(0)->name, "active but released");
}

TEST_F(ServedTransferListTest, ListIsPrunedAtFortyEntries) {
    for (int i = 0; i < 39; ++i)
        AddFinished("f" + std::to_string(i), i % 2 ? TRANSFER_DONE : TRANSFER_FAILED);
    FakeSession running;
    {
        CServedTransferList::CLock lock(m_list);
        m_list.AddOrUpdate("peer", "running", SERVED_RECEIVE, 9, 0, &running);
        EXPECT_EQ(m_list.Count(), 40u); // 39 before the add: no pruning yet
        // This add finds forty entries already listed, which sets off pruning: every detached
        // finished entry goes, and the two with a session attached stay.
        m_list.AddOrUpdate("peer", "next", SERVED_RECEIVE, 9, 0, &running);
        // The 40 finished and released ones went; the attached ones stay.
        ASSERT_EQ(m_list.Count(), 2u);
        EXPECT_EQ(m_list.At(0)->name, "running");
        EXPECT_EQ(m_list.At(1)->name, "next");
    }
}

TEST_F(ServedTransferListTest, ANodeWithoutThePageStaysBounded) {
    for (int i = 0; i < 1000; ++i)
        AddFinished("file" + std::to_string(i), TRANSFER_DONE);
    CServedTransferList::CLock lock(m_list);
    // Pruning happens within the adds themselves, so a thousand finished entries with nothing
    // reading the list still leave no more than kPruneRows.
    EXPECT_LE(m_list.Count(), CServedTransferList::kPruneRows);
}

TEST_F(ServedTransferListTest, ReportGoesOutWhenTheOutermostLockIsReleased) {
    FakeSession s;
    {
        CServedTransferList::CLock outer(m_list);
        {
            CServedTransferList::CLock inner(m_list);
            m_list.AddOrUpdate("a", "x", SERVED_SEND, 1, 0, &s);
            // The outer lock is still held, so this notice is kept back along with the adds.
            m_list.NotifyOwner();
        }
        EXPECT_EQ(m_sink.transferReports, 0);
        m_list.AddOrUpdate("a", "y", SERVED_SEND, 1, 0, &s);
    }
    EXPECT_EQ(m_sink.transferReports, 1); // one report for the whole hold
    m_list.NotifyOwner();                 // without the lock: at once
    EXPECT_EQ(m_sink.transferReports, 2);
}

TEST_F(ServedTransferListTest, ACopySamplesEveryActiveEntryAndKeepsTheLastSampleOfTheOthers) {
    FakeSession running, ended;
    {
        CServedTransferList::CLock lock(m_list);
        CServedTransfer* a = m_list.AddOrUpdate("해달이", "노래.mp3", SERVED_SEND, 102400, 20480, &running);
        a->bytesThisSession = 10240;
        CServedTransfer* f = m_list.AddOrUpdate("bob", "b.avi", SERVED_RECEIVE, 50000, 0, &ended);
        f->bytesThisSession = 4096;
    }
    m_now = 1004; // the page measured both while they ran
    (void)m_list.Snapshot();
    {
        CServedTransferList::CLock lock(m_list);
        // Failing and detaching it after the 1004 sample means the next snapshot no longer stamps
        // it.
        m_list.At(1)->state = TRANSFER_FAILED;
        m_list.DetachSession(&ended);
    }

    m_now = 1010;
    // At 1010 only the running entry is stamped again; the failed one is measured from its 1004
    // sample.
    std::vector<CServedTransferCopy> copy = m_list.Snapshot();
    ASSERT_EQ(copy.size(), 2u);
    // The active one is measured at the copy: 10 KiB in 10 s.
    EXPECT_EQ(copy[0].entry.peerId, "해달이");
    EXPECT_EQ(copy[0].entry.name, "노래.mp3");
    EXPECT_EQ(copy[0].entry.session, &running);
    EXPECT_EQ(copy[0].entry.lastSampleTime, 1010);
    // Elapsed is the sample time less the start: 1010 - 1000.
    EXPECT_EQ(copy[0].elapsedSeconds, 10);
    // 10240 bytes are 10 KiB, spread over 10 s.
    EXPECT_DOUBLE_EQ(copy[0].speedKBps, 1.0);
    EXPECT_EQ(copy[0].remainingSeconds, 70); // (100 - 20 - 10) KiB at 1 KiB/s
    // The failed one keeps the sample of its last run: 4 KiB in 4 s.
    EXPECT_EQ(copy[1].entry.state, TRANSFER_FAILED);
    EXPECT_EQ(copy[1].entry.session, nullptr);
    EXPECT_EQ(copy[1].entry.lastSampleTime, 1004);
    // 4096 bytes over 1004 - 1000 seconds give the same 1 KiB/s.
    EXPECT_EQ(copy[1].elapsedSeconds, 4);
    EXPECT_DOUBLE_EQ(copy[1].speedKBps, 1.0);

    // The sample is the live entry's too, and the copy does not follow it.
    CServedTransferList::CLock lock(m_list);
    EXPECT_EQ(m_list.At(0)->lastSampleTime, 1010);
    EXPECT_EQ(m_list.At(1)->lastSampleTime, 1004);
    m_list.At(0)->bytesThisSession = 99999;
    EXPECT_EQ(copy[0].entry.bytesThisSession, 10240);
}

TEST(MeasureServedTransfer, SpeedAndRemainingTime) {
    const struct {
        std::int64_t size, before, thisSession;
        std::time_t start, sample;
        std::int64_t elapsed;
        double speed;
        std::int64_t remaining;
    } cases[] = {
        {102400, 0, 10240, 100, 110, 10, 1.0, 90},
        {102400, 51200, 10240, 100, 105, 5, 2.0, 20}, // bytes before count only in what is missing
        {102400, 0, 10240, 100, 100, 0, 0.0, -1},     // no second has passed
        {102400, 0, 0, 100, 160, 60, 0.0, -1},        // nothing moved
        {102400, 0, 10240, 100, 90, -10, 0.0, -1},    // a clock set back
        {1024, 0, 4096, 0, 2, 2, 2.0, 0},             // more than the size: nothing missing
        {3000, 0, 1536, 0, 2, 2, 0.75, 1},            // whole seconds, cut
    };
    // Elapsed is sample minus start. Speed is this session's KiB over those seconds, and 0 unless
    // both are positive. Time left is the missing KiB (size less bytes before and this session)
    // divided by speed and cut to whole seconds; it is -1 when speed is 0 and 0 when nothing is
    // missing. In the last case, 1536 bytes in 2 s make 0.75 KiB/s, and 1464 bytes, about 1.43
    // KiB, take 1.9 s, which is cut to 1.
    for (const auto& c : cases) {
        CServedTransfer e;
        e.size = c.size;
        e.bytesBefore = c.before;
        e.bytesThisSession = c.thisSession;
        e.startTime = c.start;
        e.lastSampleTime = c.sample;
        const CServedTransferCopy m = MeasureServedTransfer(e);
        EXPECT_EQ(m.elapsedSeconds, c.elapsed) << c.start << "-" << c.sample;
        EXPECT_DOUBLE_EQ(m.speedKBps, c.speed) << c.start << "-" << c.sample << " " << c.thisSession;
        EXPECT_EQ(m.remainingSeconds, c.remaining) << c.start << "-" << c.sample << " " << c.thisSession;
    }
}

TEST_F(ServedTransferListTest, StateTexts) {
    EXPECT_STREQ(TransferStateText(TRANSFER_ACTIVE), "전송중");
    EXPECT_STREQ(TransferStateText(TRANSFER_QUEUED), "전송예약");
    EXPECT_STREQ(TransferStateText(TRANSFER_FAILED), "전송실패");
    EXPECT_STREQ(TransferStateText(TRANSFER_CANCELLED), "취소됨");
    EXPECT_STREQ(TransferStateText(TRANSFER_DONE), "전송완료");
    // A value that names no state gets an empty text.
    EXPECT_STREQ(TransferStateText(3), "");
    EXPECT_STREQ(ServedDirectionText(SERVED_RECEIVE), "DN");
    EXPECT_STREQ(ServedDirectionText(SERVED_SEND), "UP");
}

} // namespace
} // namespace velodar
