// Several responders and raw UDP servers on loopback, one search client.

#include "engine/search/SearchClient.h"
#include "engine/search/SearchRobot.h"
#include "engine/serverlist/ServerList.h"
#include "platform/text/Cp949.h"
#include "SearchTestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace velodar {
namespace {

using test::Query;
using test::RawUdp;
using test::WaitFor;

class SearchNodesTest : public test::SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        g_Timing.searchLateSteps = 300; // a shorter reading window
        g_pServerList = &list;
        auto s = Share("Movies", "m");
        Touch(s / "a.avi", 1234);
        Touch(s / "old" / "b.AVI", 99);
        Touch(s / "rock'n 100%_mix.mp3", 3);
        Touch(s / "영화 모음.avi", 7);
        for (int i = 0; i < 30; ++i)
            Touch(s / ("many" + std::to_string(i) + ".txt"));
    }
    void TearDown() override {
        g_SearchClient.WaitThread();
        for (auto& r : robots)
            r->Stop();
        g_pServerList = nullptr;
        SearchFixture::TearDown();
    }

    CSearchRobot& AddRobot(const std::string& userId) {
        robots.push_back(std::make_unique<CSearchRobot>());
        CSearchRobot& r = *robots.back();
        EXPECT_EQ(r.OpenIndex(), 1);
        EXPECT_EQ(r.Bind(0), 1);
        r.SetOwnUserId(userId);
        EXPECT_EQ(r.Start(), 1);
        EXPECT_TRUE(WaitFor([&] { return r.BuildCount() >= 1; }));
        return r;
    }
    void AddRecord(int channel, const std::string& userId, uint16_t netPort, bool shareable) {
        CServerRecord rec{};
        rec.channel = static_cast<uint8_t>(channel);
        // The list server files IDs as their CP949 bytes.
        ASSERT_GE(PutFixedField(rec.userId, sizeof rec.userId, userId), 0);
        rec.address = htonl(INADDR_LOOPBACK);
        rec.udpPort = netPort;
        rec.shareable = shareable ? 1 : 0;
        ASSERT_TRUE(list.Add(&rec));
    }
    std::vector<CSearchHit> Search(const std::string& keyword, const std::string& ext = "") {
        size_t before = sink.Hits().size();
        int ended = sink.Ended();
        EXPECT_EQ(g_SearchClient.StartSearch(keyword, ext), 1);
        EXPECT_TRUE(WaitFor([&] { return sink.Ended() > ended; }, 10000));
        std::vector<CSearchHit> all = sink.Hits();
        return std::vector<CSearchHit>(all.begin() + static_cast<long>(before), all.end());
    }
    static std::map<std::string, int> PerUser(const std::vector<CSearchHit>& hits) {
        std::map<std::string, int> m;
        for (const auto& h : hits)
            ++m[h.userId];
        return m;
    }

    CServerList list;
    std::vector<std::unique_ptr<CSearchRobot>> robots;
};

TEST_F(SearchNodesTest, ReachesEveryShareableServerOnce) {
    CSearchRobot& r1 = AddRobot("alice");
    CSearchRobot& r2 = AddRobot("밥");
    RawUdp quiet;   // listed but not shareable: must hear nothing
    RawUdp counter; // a shareable raw server: counts the queries it gets
    // Channel 0 holds only the raw servers; the responders sit in channel 1.
    AddRecord(0, "quiet", quiet.port, false);
    AddRecord(0, "counter", counter.port, true);
    AddRecord(1, "alice", r1.GetPort(), true);
    AddRecord(1, "밥", r2.GetPort(), true);

    std::vector<CSearchHit> hits = Search("many");
    EXPECT_EQ(PerUser(hits), (std::map<std::string, int>{{"alice", 20}, {"밥", 20}}));
    EXPECT_EQ(g_SearchClient.SentCount(), 4);
    EXPECT_EQ(quiet.Drain(50).size(), 0u);
    std::vector<std::vector<uint8_t>> got = counter.Drain(50);
    ASSERT_EQ(got.size(), 1u);
    CSearchQuery q;
    ASSERT_TRUE(DecodeQuery(got[0], &q));
    EXPECT_EQ(q.keyword, "many");
    // Progress runs to 100, once cleared and ended.
    std::lock_guard lock(sink.m);
    ASSERT_FALSE(sink.progress.empty());
    EXPECT_EQ(sink.progress.back(), 100);
    EXPECT_EQ(sink.modes.front(), true);
    EXPECT_EQ(sink.modes.back(), false);
}

TEST_F(SearchNodesTest, ResultsCarryUserPathSizeTypeAndTheEchoedTime) {
    CSearchRobot& r1 = AddRobot("alice");
    AddRecord(1, "alice", r1.GetPort(), true);
    std::vector<CSearchHit> hits = Search("a.avi|old b.AVI");
    std::map<std::string, CSearchHit> byName;
    for (const auto& h : hits)
        byName[h.name] = h;
    ASSERT_EQ(byName.count("a.avi"), 1u);
    ASSERT_EQ(byName.count("old"), 1u);
    ASSERT_EQ(byName.count("b.AVI"), 1u); // "abc|def ghi" is three words
    EXPECT_EQ(byName["a.avi"].userId, "alice");
    EXPECT_EQ(byName["a.avi"].path, "\\Movies");
    EXPECT_EQ(byName["a.avi"].size, 1234u);
    EXPECT_EQ(byName["a.avi"].ext, "avi");
    EXPECT_EQ(byName["a.avi"].type, 0u);
    EXPECT_EQ(byName["old"].type, 1u);
    EXPECT_EQ(byName["old"].size, 0u);
    EXPECT_EQ(byName["old"].ext, "");
    EXPECT_EQ(byName["b.AVI"].path, "\\Movies\\old");
    // The echoed time is the client's UTC send time, unchanged.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(byName["a.avi"].sendTime[0], utc.tm_year + 1900);

    EXPECT_EQ(Search("avi", "AVI").size(), 3u); // extension in other letter case
    std::vector<CSearchHit> literal = Search("rock'n 100%_");
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].name, "rock'n 100%_mix.mp3");
    EXPECT_EQ(Search("0%").size(), 1u);
    EXPECT_EQ(Search("%").size(), 0u); // k = 1 is never answered
    std::vector<CSearchHit> korean = Search("영화");
    ASSERT_EQ(korean.size(), 1u);
    EXPECT_EQ(korean[0].name, "영화 모음.avi");
}

// A raw server answers with crafted replies: only well-formed replies from
// the queried address and port, carrying the listed user ID, are shown.
TEST_F(SearchNodesTest, RepliesAreCheckedBeforeTheyAreShown) {
    RawUdp server, stranger;
    AddRecord(0, "raw", server.port, true);
    size_t before = sink.Hits().size();
    ASSERT_EQ(g_SearchClient.StartSearch("x", ""), 1);
    std::vector<uint8_t> query;
    uint16_t clientPort = 0;
    ASSERT_TRUE(server.Recv(&query, 20000, &clientPort));
    CSearchQuery q;
    ASSERT_TRUE(DecodeQuery(query, &q) || query.size() == 23); // k = 1 is the client's own business

    auto reply = [&](const std::string& id, size_t n, const std::string& path = "\\S") {
        CSearchReply r;
        r.userId = id;
        r.sendTime = q.sendTime;
        r.name = std::string(n, 'n');
        r.path = path;
        return EncodeReply(r);
    };
    server.SendTo(clientPort, reply("raw", 260));
    std::vector<uint8_t> tooLong = reply("raw", 260);
    tooLong[46] = 0x05; // n = 261, one more byte behind
    tooLong[47] = 0x01;
    tooLong.push_back('n');
    server.SendTo(clientPort, tooLong);
    server.SendTo(clientPort, reply("someone", 5));         // another user's ID
    stranger.SendTo(clientPort, reply("raw", 6));           // not where the query went
    server.SendTo(clientPort, reply("raw", 7, "\\..\\..")); // a climbing path
    std::vector<uint8_t> name(reply("raw", 0));
    std::string bad = "../x";
    name[46] = static_cast<uint8_t>(bad.size());
    name.insert(name.begin() + 56, bad.begin(), bad.end());
    server.SendTo(clientPort, name);
    std::vector<uint8_t> cut = reply("raw", 8);
    cut.resize(cut.size() - 3); // claims more than it holds
    server.SendTo(clientPort, cut);
    server.SendTo(clientPort, std::vector<uint8_t>(900, 0x96)); // oversize: dropped whole
    server.SendTo(clientPort, reply("raw", 9));
    ASSERT_TRUE(WaitFor([&] { return sink.Ended() > 0; }, 10000));
    std::vector<CSearchHit> all = sink.Hits();
    std::vector<size_t> lengths;
    for (size_t i = before; i < all.size(); ++i)
        lengths.push_back(all[i].name.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{260, 9}));
    EXPECT_EQ(g_SearchClient.ResultCount(), 2);
}

// The replies read in one receive step reach the page in one call, and a
// step reads at most five datagrams.
TEST_F(SearchNodesTest, RepliesOfOneReceiveStepComeInOneCall) {
    RawUdp server;
    AddRecord(0, "raw", server.port, true);
    // The worker waits in its first results call until the test has queued
    // the next replies, so they are all there for the steps that follow.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    sink.onResults = [opened, calls](const std::vector<CSearchHit>&) {
        if ((*calls)++ == 0)
            opened.wait_for(std::chrono::seconds(10));
    };
    ASSERT_EQ(g_SearchClient.StartSearch("xyz", ""), 1);
    std::vector<uint8_t> query;
    uint16_t clientPort = 0;
    ASSERT_TRUE(server.Recv(&query, 20000, &clientPort));
    CSearchQuery q;
    ASSERT_TRUE(DecodeQuery(query, &q));
    auto reply = [&](const std::string& name) {
        CSearchReply r;
        r.userId = "raw";
        r.sendTime = q.sendTime;
        r.name = name;
        r.path = "\\S";
        return EncodeReply(r);
    };
    server.SendTo(clientPort, reply("first"));
    ASSERT_TRUE(WaitFor([&] { return calls->load() == 1; }));
    std::vector<std::string> want{"first"};
    for (int i = 0; i < 8; ++i) {
        want.push_back("r" + std::to_string(i));
        server.SendTo(clientPort, reply(want.back()));
    }
    gate->set_value();
    ASSERT_TRUE(WaitFor([&] { return sink.Ended() > 0; }, 10000));

    EXPECT_EQ(sink.Batches(), (std::vector<size_t>{1, 5, 3}));
    std::vector<std::string> names;
    for (const CSearchHit& h : sink.Hits())
        names.push_back(h.name);
    EXPECT_EQ(names, want);
    EXPECT_EQ(g_SearchClient.ResultCount(), 9);
}

TEST_F(SearchNodesTest, ResponderDropsMalformedQueries) {
    CSearchRobot& r1 = AddRobot("alice");
    RawUdp asker;
    auto answers = [&](const std::vector<uint8_t>& bytes) {
        asker.SendTo(r1.GetPort(), bytes);
        return asker.Drain(150).size();
    };
    std::vector<uint8_t> good = Query("a.avi");
    EXPECT_EQ(answers(good), 1u);
    std::vector<uint8_t> k1 = Query("ab");
    k1[18] = 1; // k = 1
    k1.pop_back();
    EXPECT_EQ(answers(k1), 0u);
    EXPECT_EQ(answers(Query("ol")), 1u); // k = 2 is answered
    std::vector<uint8_t> noMagic = good;
    noMagic[0] = 0x97;
    EXPECT_EQ(answers(noMagic), 0u);
    std::vector<uint8_t> big = Query("a.avi");
    big.resize(539, ' ');
    EXPECT_EQ(answers(big), 0u);
    std::vector<uint8_t> shortQ(good.begin(), good.end() - 2);
    EXPECT_EQ(answers(shortQ), 0u);
    EXPECT_EQ(answers(Query(" | ")), 0u); // no tokens: no answer, but remembered
    EXPECT_EQ(r1.GetLastKeyword(), " | ");
    EXPECT_EQ(answers(Query("many")), 20u);
    EXPECT_EQ(answers(Query(std::string(40, 'm'))), 0u);
    EXPECT_EQ(r1.GetLastKeyword(), std::string(30, 'm'));
    // Still answering after all that.
    EXPECT_EQ(answers(good), 1u);
}

TEST_F(SearchNodesTest, RefreshRebuildsAndLastKeywordStartsWithTheInitText) {
    CSearchRobot& r1 = AddRobot("alice");
    EXPECT_EQ(r1.GetLastKeyword(), kRobotStartingText);
    RawUdp asker;
    Touch(home / "m" / "fresh.bin");
    asker.SendTo(r1.GetPort(), Query("fresh"));
    EXPECT_EQ(asker.Drain(150).size(), 0u);
    int builds = r1.BuildCount();
    r1.RequestIndexRefresh();
    ASSERT_TRUE(WaitFor([&] { return r1.BuildCount() > builds; }));
    asker.SendTo(r1.GetPort(), Query("fresh"));
    EXPECT_EQ(asker.Drain(150).size(), 1u);
}

TEST_F(SearchNodesTest, CancelAndRestart) {
    g_Timing.searchStepMs = 20;
    g_Timing.searchLateSteps = 1000;
    RawUdp sink1;
    for (int i = 0; i < 200; ++i)
        AddRecord(i % 2, "u" + std::to_string(i), sink1.port, true);
    ASSERT_EQ(g_SearchClient.StartSearch("abc", ""), 1);
    ASSERT_TRUE(WaitFor([&] { return g_SearchClient.SentCount() >= 3; }));
    // A new search stops the old one completely before it starts.
    ASSERT_EQ(g_SearchClient.StartSearch("def", ""), 1);
    EXPECT_EQ(sink.Ended(), 1);
    ASSERT_TRUE(WaitFor([&] { return g_SearchClient.SentCount() >= 3; }));
    g_SearchClient.WaitThread();
    EXPECT_FALSE(g_SearchClient.IsRunning());
    EXPECT_EQ(sink.Ended(), 2);
    EXPECT_LT(g_SearchClient.SentCount(), 200);
    std::lock_guard lock(sink.m);
    EXPECT_EQ(sink.progress.back(), 100);
    EXPECT_EQ(sink.clears, 2);
}

TEST_F(SearchNodesTest, LateRepliesInsideTheWindowCountOutsideDoNot) {
    // A window of a second or more: the reply sent a moment after the query
    // lands in it however slowly a busy machine runs this thread.
    g_Timing.searchLateSteps = 1000;
    RawUdp server;
    AddRecord(0, "raw", server.port, true);
    ASSERT_EQ(g_SearchClient.StartSearch("late", ""), 1);
    std::vector<uint8_t> query;
    uint16_t clientPort = 0;
    ASSERT_TRUE(server.Recv(&query, 20000, &clientPort));
    CSearchQuery q;
    ASSERT_TRUE(DecodeQuery(query, &q));
    CSearchReply r;
    r.userId = "raw";
    r.sendTime = q.sendTime;
    r.name = "inside";
    r.path = "\\S";
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // well inside the window
    server.SendTo(clientPort, EncodeReply(r));
    ASSERT_TRUE(WaitFor([&] { return sink.Ended() > 0; }, 60000));
    r.name = "outside";
    server.SendTo(clientPort, EncodeReply(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<CSearchHit> hits = sink.Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "inside");
}

TEST_F(SearchNodesTest, EmptyListAndAutoSort) {
    ASSERT_EQ(g_AppDatabase.SetFindedListSort(1), 1);
    ASSERT_EQ(g_AppDatabase.SetSortPriority(3), 1);
    EXPECT_TRUE(Search("abc").empty());
    EXPECT_EQ(g_SearchClient.SentCount(), 0);
    g_SearchClient.WaitThread(); // the sort notice follows the end of the search
    std::lock_guard lock(sink.m);
    EXPECT_EQ(sink.progress.back(), 100);
    EXPECT_EQ(sink.sorts, std::vector<int>{3});
}

// What this process may give a socket: the system's cap, or anything with
// the right to pass it.
int ReceiveBufferCap() {
    if (::geteuid() == 0)
        return std::numeric_limits<int>::max() / 2;
    std::ifstream in("/proc/sys/net/core/rmem_max");
    int cap = 0;
    in >> cap;
    return cap;
}

TEST(UdpSocketBuffer, TheGrantedReceiveBufferIsWhatTheKernelReports) {
    CUdpSocket socket;
    EXPECT_EQ(socket.SetReceiveBuffer(1 << 16), -1); // no socket yet
    ASSERT_EQ(socket.Bind(0), 1);
    // A modest request is granted as asked; the kernel reports it doubled.
    EXPECT_EQ(socket.SetReceiveBuffer(1 << 16), 1 << 16);
    int reported = 0;
    socklen_t len = sizeof reported;
    ASSERT_EQ(::getsockopt(socket.Handle(), SOL_SOCKET, SO_RCVBUF, &reported, &len), 0);
    EXPECT_EQ(reported, 2 << 16);
    EXPECT_EQ(socket.ReceiveBuffer(), 1 << 16);
    const int wanted = 8 << 20;
    EXPECT_EQ(socket.SetReceiveBuffer(wanted), std::min(wanted, ReceiveBufferCap()));
}

TEST_F(SearchNodesTest, TheSearchSocketGetsItsLargeReceiveBufferOrSaysSo) {
    RawUdp server;
    AddRecord(0, "u", server.port, true);
    ASSERT_EQ(g_SearchClient.StartSearch("buffer", ""), 1);
    int reported = 0;
    socklen_t len = sizeof reported;
    ASSERT_EQ(::getsockopt(g_SearchClient.Handle(), SOL_SOCKET, SO_RCVBUF, &reported, &len), 0);
    const int granted = g_SearchClient.GrantedReceiveBuffer();
    EXPECT_EQ(granted, reported / 2);
    std::vector<std::pair<int, std::string>> logs;
    {
        std::lock_guard lock(sink.m);
        logs = sink.logs;
    }
    if (ReceiveBufferCap() >= CSearchClient::kReceiveBufferBytes) {
        EXPECT_GE(granted, CSearchClient::kReceiveBufferBytes);
        EXPECT_TRUE(logs.empty());
    } else {
        EXPECT_LT(granted, CSearchClient::kReceiveBufferBytes);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].first, LOG_WARNING);
        EXPECT_NE(logs[0].second.find(std::to_string(granted)), std::string::npos);
    }
}

TEST_F(SearchNodesTest, OverlongKeywordIsRefused) {
    EXPECT_EQ(g_SearchClient.StartSearch(std::string(261, 'k'), ""), 0);
    EXPECT_EQ(g_SearchClient.StartSearch("k", std::string(257, 'e')), 0);
    EXPECT_FALSE(g_SearchClient.IsRunning());
}

// The process's threads by ID.
std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// How often a thread of this process went to sleep and was woken: its
// voluntary context switches; -1 when it cannot be read.
long Wakeups(const std::string& tid) {
    std::ifstream in("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

TEST_F(SearchNodesTest, AQuietResponderSleepsAndStillAnswersAndStopsAtOnce) {
    const std::set<std::string> before = ThreadIds();
    CSearchRobot& r1 = AddRobot("alice");
    std::vector<std::string> started;
    for (const std::string& id : ThreadIds())
        if (!before.count(id))
            started.push_back(id);
    ASSERT_EQ(started.size(), 1u); // the worker
    const std::string worker = started[0];

    // A second without queries: a wait of 10 ms per pass would wake it
    // about a hundred times.
    const long first = Wakeups(worker);
    ASSERT_GE(first, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(Wakeups(worker) - first, 3);

    // A query and a refresh each end the sleep.
    RawUdp asker;
    asker.SendTo(r1.GetPort(), Query("many"));
    EXPECT_EQ(asker.Drain(150).size(), 20u);
    const int builds = r1.BuildCount();
    r1.RequestIndexRefresh();
    ASSERT_TRUE(WaitFor([&] { return r1.BuildCount() > builds; }));
    // And so does a stop.
    auto stopped = std::async(std::launch::async, [&] { r1.WaitThread(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

} // namespace
} // namespace velodar
