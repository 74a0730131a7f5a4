#include "engine/fileserver/VisitorList.h"

#include "ListSinkFixture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar {
namespace {

class FakeSession : public IPeerSessionControl {
public:
    void StopSession() override {
        ++stops;
        if (onStop)
            onStop();
    }
    int stops = 0;
    std::function<void()> onStop;
};

class VisitorListTest : public testing::Test {
protected:
    void SetUp() override {
        m_sink.probe = [this] { (void)m_list.UserIds(); };
        SetEventSink(&m_sink);
    }
    void TearDown() override {
        SetEventSink(nullptr);
        EXPECT_EQ(m_sink.reportsUnderLock, 0);
    }

    CVisitorList m_list;
    test::CListSink m_sink;
};

TEST_F(VisitorListTest, AUserIsListedOnceAndKeepsTheFirstSession) {
    FakeSession first, second;
    EXPECT_TRUE(m_list.Add("alice", &first));
    EXPECT_FALSE(m_list.Add("alice", &second));
    EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"alice"});
    EXPECT_EQ(m_sink.visitorReports, 1); // the refused add reports nothing
    EXPECT_TRUE(m_list.Contains("alice"));
    // IDs are compared exactly.
    EXPECT_FALSE(m_list.Contains("Alice"));
    EXPECT_TRUE(m_list.Add("Alice", &second));
    EXPECT_EQ(m_list.UserIds(), (std::vector<std::string>{"alice", "Alice"}));
}

// Two browse sessions under one ID end together, whichever is released
// first; the list's entry goes with them.
TEST_F(VisitorListTest, TheReleaseOfEitherOfAUsersTwoSessionsStopsTheListedOneAndEndsTheEntry) {
    struct Case {
        const char* what;
        bool secondFirst;
    } cases[] = {{"the second released first", true}, {"the listed one released first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession first, second, other;
        ASSERT_TRUE(m_list.Add("bob", &first));
        ASSERT_FALSE(m_list.Add("bob", &second));
        ASSERT_TRUE(m_list.Add("carol", &other));
        const int reports = m_sink.visitorReports;
        m_list.RemoveAndStop("bob", c.secondFirst ? &second : &first);
        EXPECT_EQ(first.stops, 1);  // the listed session is stopped
        EXPECT_EQ(second.stops, 0); // the released one has ended already
        EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"carol"});
        EXPECT_EQ(m_sink.visitorReports, reports + 1);
        // The other one's release finds nothing left and stops nothing.
        m_list.RemoveAndStop("bob", c.secondFirst ? &first : &second);
        EXPECT_EQ(first.stops, 1);
        EXPECT_EQ(second.stops, 0);
        EXPECT_EQ(other.stops, 0);
        EXPECT_EQ(m_sink.visitorReports, reports + 2); // a release that finds nothing still reports
        m_list.RemoveAndStop("carol", &other);
    }
}

// A session of the user from before the entry, released late (reaped after
// the user browsed anew), is no second session of the new entry.
TEST_F(VisitorListTest, ALateReleaseOfAnEarlierSessionLeavesTheUsersNewEntryAlone) {
    FakeSession first, second, fresh;
    ASSERT_TRUE(m_list.Add("bob", &first));
    ASSERT_FALSE(m_list.Add("bob", &second));
    m_list.RemoveAndStop("bob", &first); // first ended; second goes on unlisted
    ASSERT_TRUE(m_list.Add("bob", &fresh));
    m_list.RemoveAndStop("bob", &second);
    EXPECT_EQ(fresh.stops, 0);
    EXPECT_TRUE(m_list.Contains("bob"));
    // The same session under another ID is not its entry either.
    FakeSession carol;
    ASSERT_TRUE(m_list.Add("carol", &carol));
    m_list.RemoveAndStop("bob", &carol);
    EXPECT_TRUE(m_list.Contains("carol"));
    EXPECT_EQ(carol.stops, 0);
    EXPECT_EQ(fresh.stops, 0);
}

TEST_F(VisitorListTest, KickStopsButKeepsTheEntryUntilRelease) {
    FakeSession s, other;
    ASSERT_TRUE(m_list.Add("carol", &s));
    ASSERT_TRUE(m_list.Add("dave", &other));
    m_list.Kick("carol");
    EXPECT_EQ(s.stops, 1);
    EXPECT_EQ(other.stops, 0);
    EXPECT_TRUE(m_list.Contains("carol"));
    EXPECT_EQ(m_sink.visitorReports, 3);
    m_list.RemoveAndStop("carol", &s);
    EXPECT_FALSE(m_list.Contains("carol"));
    EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"dave"});
}

// The windows kick from a command thread and read the list from their own
// meanwhile; the reaper releases the kicked session as soon as its thread
// has ended, under the pool lock.
TEST_F(VisitorListTest, KickWaitsForASlowSessionWithoutHoldingTheList) {
    std::recursive_mutex poolLock; // stands in for the file server's
    FakeSession slow, other;
    std::atomic<bool> inStop{false}, ended{false}, reaperTrying{false}, reaperHolds{false};
    std::atomic<bool> releasedDuringStop{false}, listReadDuringStop{false};
    std::vector<std::string> seenDuringStop;
    // Outside the stop: a read still blocked there must not be waited for
    // inside it.
    std::future<std::vector<std::string>> read;
    auto isSet = [](const std::atomic<bool>& flag) { return [&flag] { return flag.load(); }; };
    slow.onStop = [&] {
        if (slow.stops != 1)
            return; // the release stops it again: it has ended by then
        inStop = true;
        ended = true; // the session's thread has left; the reaper may go on
        read = std::async(std::launch::async, [&] { return m_list.UserIds(); });
        if (read.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
            listReadDuringStop = true;
            seenDuringStop = read.get();
        }
        // Give a reaper that is not kept out the chance to release us now.
        if (test::WaitFor(isSet(reaperTrying), 2000))
            test::WaitFor(isSet(reaperHolds), 200);
        inStop = false;
    };
    ASSERT_TRUE(m_list.Add("carol", &slow, &poolLock));
    ASSERT_TRUE(m_list.Add("dave", &other, &poolLock));

    std::thread reaper([&] {
        if (!test::WaitFor(isSet(ended), 5000))
            return;
        reaperTrying = true;
        std::lock_guard lock(poolLock);
        reaperHolds = true;
        releasedDuringStop = inStop.load();
        m_list.RemoveAndStop("carol", &slow); // as the pool's release does
    });
    std::thread command([&] { m_list.Kick("carol"); });
    command.join();
    reaper.join();

    EXPECT_TRUE(listReadDuringStop);
    EXPECT_EQ(seenDuringStop, (std::vector<std::string>{"carol", "dave"}));
    EXPECT_FALSE(releasedDuringStop);
    EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"dave"});
    EXPECT_EQ(slow.stops, 2);
    EXPECT_EQ(other.stops, 0);
    // Two adds, the kick and the removal: each reported once.
    EXPECT_EQ(m_sink.visitorReports, 4);
}

TEST_F(VisitorListTest, KickOfAnUnlistedUserStopsNothingAndReports) {
    std::recursive_mutex poolLock;
    FakeSession s;
    ASSERT_TRUE(m_list.Add("erin", &s, &poolLock));
    m_list.Kick("frank");
    EXPECT_EQ(s.stops, 0);
    EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"erin"});
    EXPECT_EQ(m_sink.visitorReports, 2);
}

TEST_F(VisitorListTest, AStopThatComesBackToTheListDoesNotDeadlock) {
    FakeSession s;
    // The session's own release path removes its user again.
    s.onStop = [&] { m_list.RemoveAndStop("eve", &s); };
    ASSERT_TRUE(m_list.Add("eve", &s));
    m_list.RemoveAndStop("eve", &s);
    EXPECT_EQ(s.stops, 1);
    EXPECT_FALSE(m_list.Contains("eve"));
}

} // namespace
} // namespace velodar
