#include "engine/fileserver/VisitorList.h"

#include "ListSinkFixture.h"

#include <gtest/gtest.h>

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

TEST_F(VisitorListTest, ReleaseOfTheSecondSessionStopsTheListedOne) {
    FakeSession first, second;
    ASSERT_TRUE(m_list.Add("bob", &first));
    ASSERT_FALSE(m_list.Add("bob", &second));
    // The second browse session of bob ends first: the listed one is stopped.
    m_list.RemoveAndStop("bob");
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(second.stops, 0);
    EXPECT_FALSE(m_list.Contains("bob"));
    EXPECT_EQ(m_sink.visitorReports, 2);
    // A release that finds nothing still reports.
    m_list.RemoveAndStop("bob");
    EXPECT_EQ(m_sink.visitorReports, 3);
    EXPECT_EQ(first.stops, 1);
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
    m_list.RemoveAndStop("carol");
    EXPECT_FALSE(m_list.Contains("carol"));
    EXPECT_EQ(m_list.UserIds(), std::vector<std::string>{"dave"});
}

TEST_F(VisitorListTest, AStopThatComesBackToTheListDoesNotDeadlock) {
    FakeSession s;
    // The session's own release path removes its user again.
    s.onStop = [&] { m_list.RemoveAndStop("eve"); };
    ASSERT_TRUE(m_list.Add("eve", &s));
    m_list.RemoveAndStop("eve");
    EXPECT_EQ(s.stops, 1);
    EXPECT_FALSE(m_list.Contains("eve"));
}

} // namespace
} // namespace velodar
