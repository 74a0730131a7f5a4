// The browse session against the program's own file server on loopback.
#include "BrowseFixture.h"

#include "engine/browse/BrowseHistory.h"
#include "engine/fileserver/FileServerFixture.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace velodar {
namespace {

namespace fs = std::filesystem;

// Writes in binary mode; the temporary stream closes the file at the end of the statement.
void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs the program's file server from FileServerTest on loopback, sharing "Music" with a.txt and
// sub/inner.txt of 5 bytes each.
class BrowseServerTest : public test::FileServerTest {
protected:
    void SetUp() override {
        test::FileServerTest::SetUp();
        g_Timing.browseConnectTimeoutMs = 2000;
        fs::create_directories(music / "sub");
        Write(music / "a.txt", "hello");
        Write(music / "sub" / "inner.txt", "inner");
        SetEventSink(&sink);
        // AttachOwner must return 0 before the browser can start.
        ASSERT_EQ(browser.AttachOwner(), 0);
        browser.SetOwnUserId("me");
    }
    void TearDown() override {
        // The browser is stopped before the sink is detached, so the end reports of a session
        // still reach the sink.
        browser.Stop();
        SetEventSink(nullptr);
        CRegistry::Instance().Close();
        test::FileServerTest::TearDown();
    }
    // Starts a browse and waits until this server accepts the hello with account 0.
    void Browse(const std::string& startPath, const std::string& peerId = "alice") {
        browser.SetStartPath(startPath);
        ASSERT_EQ(browser.Start(htonl(INADDR_LOOPBACK), htons(port), peerId.c_str()), 1);
        ASSERT_TRUE(sink.WaitFor("server:" + peerId + ":0"));
    }

    test::CRecordingSink sink;
    CPeerBrowser browser;
};

// A root listing shows the shares. The peer enters the browse history once its hello is accepted.
TEST_F(BrowseServerTest, RootListingShowsTheSharedFoldersAndRecordsTheServer) {
    Browse("\\");
    ASSERT_TRUE(sink.WaitFor("share:Music|노래|3"));
    EXPECT_TRUE(sink.Has("look:on"));
    EXPECT_TRUE(sink.Has("log2:\"alice\" 서버를 탐색합니다.(접속시간 : 최대 5 sec)"));
    EXPECT_EQ(sink.With("path:"), std::vector<std::string>{"path:root:\\"});
    // Sent unasked after the hello.
    EXPECT_TRUE(test::WaitFor([&] { return !sink.With("counters:0,").empty(); }));
    std::vector<std::string> history;
    ASSERT_EQ(ReadBrowseHistory(&history), 1);
    EXPECT_EQ(history, std::vector<std::string>{"alice"});
}

// A start path below the root lists every level on the way down.
TEST_F(BrowseServerTest, StartPathListsEachLevelDownToTheFolder) {
    // Each level adds its own entries, so for "\Music\sub" the Music entries come before
    // inner.txt. Every folder view starts with a ".." folder entry.
    const struct {
        const char* start;
        std::vector<std::string> paths;
        std::vector<std::string> entries;
    } cases[] = {
        {"\\Music", {"path:root:\\", "path:folder:\\Music"}, {"entry:..|0|1", "entry:sub|0|1", "entry:a.txt|5|3"}},
        {"\\Music\\sub",
         {"path:root:\\", "path:folder:\\Music", "path:folder:\\Music\\sub"},
         {"entry:..|0|1", "entry:sub|0|1", "entry:a.txt|5|3", "entry:..|0|1", "entry:inner.txt|5|3"}},
    };
    for (const auto& c : cases) {
        Browse(c.start);
        ASSERT_TRUE(sink.WaitFor(c.entries.back())) << c.start;
        EXPECT_EQ(sink.With("path:"), c.paths) << c.start;
        EXPECT_EQ(sink.With("entry:"), c.entries) << c.start;
        EXPECT_TRUE(sink.Has("share:Music|노래|3")) << c.start;
        // Stop logs the released line, resets the page ("noserver") and turns the look off. Clear
        // readies the sink for the next case.
        browser.Stop();
        ASSERT_TRUE(sink.WaitFor("log1:\"alice\"의 서버탐색이 해제되었습니다."));
        EXPECT_TRUE(sink.Has("noserver"));
        EXPECT_EQ(sink.With("look:").back(), "look:off");
        sink.Clear();
    }
}

TEST_F(BrowseServerTest, StatusSummaryAndFolderListingReachThePage) {
    Browse("\\");
    ASSERT_TRUE(test::WaitFor([&] { return !sink.With("counters:").empty(); }));
    ASSERT_GE(browser.RequestServerStatus(), 0);
    ASSERT_TRUE(test::WaitFor([&] { return sink.With("counters:").size() >= 2; }));

    ASSERT_GE(browser.RequestFolderSummary("\\Music"), 0);
    // Summary of \Music: 2 files (a.txt and inner.txt), 1 folder (sub) and 5 + 5 = 10 bytes.
    EXPECT_TRUE(sink.WaitFor("summary:2,1,10,\\Music"));
    // The root has no summary: a refusal, nothing reaches the page.
    ASSERT_GE(browser.RequestFolderSummary("\\"), 0);
    // The file list walks subfolders: inner.txt gets local folder "dl\sub" and remote path
    // "\Music\\sub\inner.txt".
    ASSERT_GE(browser.RequestFileList("\\Music", "dl"), 0);
    EXPECT_TRUE(sink.WaitFor("file:5|dl|\\Music\\\\a.txt"));
    EXPECT_TRUE(sink.WaitFor("file:5|dl\\sub|\\Music\\\\sub\\inner.txt"));
    // The root summary request added nothing, so only the \Music summary is present.
    EXPECT_EQ(sink.With("summary:").size(), 1u);

    ASSERT_GE(browser.RequestList("\\Music\\sub"), 0);
    EXPECT_TRUE(sink.WaitFor("entry:inner.txt|5|3"));
}

TEST_F(BrowseServerTest, ADeniedVisitorIsToldAndTheSessionEnds) {
    bool exists = false;
    // Blacklisting "me" on the server makes it refuse this visitor.
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "me", ""), 1);
    browser.SetStartPath("\\");
    ASSERT_EQ(browser.Start(htonl(INADDR_LOOPBACK), htons(port), "alice"), 1);
    EXPECT_TRUE(sink.WaitFor("log2:접속하고자하는 서버에서 당신을 접근거부하였습니다. 접속할수 없습니다."));
    EXPECT_TRUE(sink.WaitFor("log1:\"alice\"의 서버탐색이 해제되었습니다."));
    EXPECT_TRUE(sink.WaitFor("look:off"));
    EXPECT_TRUE(sink.With("server:").empty());
    EXPECT_FALSE(browser.HelloAccepted());
    std::vector<std::string> history;
    // A refused hello writes no history, so the read finds none and returns 0.
    EXPECT_EQ(ReadBrowseHistory(&history), 0);
}

// Status answers keep arriving, yet without listing activity the session ends as idle.
TEST_F(BrowseServerTest, IdleSessionEndsAlthoughStatusAnswersArrive) {
    // With a one-second idle limit, status requests every 100 ms for up to 4 s still end the
    // session as idle. The idle line replaces the released line.
    g_Timing.browseIdleSec = 1;
    Browse("\\");
    const std::string idleLine = "log1:\"alice\"의 서버에 5분동안 아무 요청도 없어 접속을 끊습니다.";
    for (int i = 0; i < 40 && !sink.Has(idleLine); ++i) {
        browser.RequestServerStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(sink.WaitFor(idleLine));
    EXPECT_TRUE(sink.WaitFor("look:off"));
    EXPECT_GE(sink.With("counters:").size(), 2u);
    EXPECT_FALSE(sink.Has("log1:\"alice\"의 서버탐색이 해제되었습니다."));
}

TEST_F(BrowseServerTest, BrowsingTheSamePeerAgainKeepsItsHistoryPlace) {
    // Alice keeps her place when added again and bob goes in front of her, so the history reads
    // bob, alice.
    for (const char* id : {"alice", "bob", "alice"}) {
        Browse("\\", id);
        browser.Stop();
    }
    std::vector<std::string> history;
    ASSERT_EQ(ReadBrowseHistory(&history), 1);
    EXPECT_EQ(history, (std::vector<std::string>{"bob", "alice"}));
}

// A page receives reports later than they are made: by the generation each
// carries it tells the last reports of a session that a restart ended from
// those of the session now running.
TEST_F(BrowseServerTest, ReportsCarryTheGenerationOfTheirSession) {
    // Generation is 0 before any start and goes up by one with each Start.
    EXPECT_EQ(browser.Generation(), 0u);
    Browse("\\", "alice");
    ASSERT_TRUE(sink.WaitFor("share:Music|노래|3"));
    EXPECT_EQ(browser.Generation(), 1u);
    // The restart ends the first session inside the call: its end is
    // reported then, before the second session begins.
    Browse("\\", "bob");
    EXPECT_EQ(browser.Generation(), 2u);
    ASSERT_TRUE(test::WaitFor([&] { return sink.With("share:").size() == 2; }));
    browser.Stop();
    EXPECT_EQ(browser.Generation(), 2u); // a stop starts nothing

    std::map<std::uint32_t, std::vector<std::string>> bySession;
    std::uint32_t last = 0;
    // Log lines are skipped; every other report must carry a generation no lower than the one
    // before it.
    for (const auto& [line, generation] : sink.WithGenerations()) {
        if (line.rfind("log", 0) == 0)
            continue;
        EXPECT_GE(generation, last) << line << ": a report of an older session after a newer one";
        last = generation;
        bySession[generation].push_back(line);
    }
    ASSERT_EQ(bySession.size(), 2u);
    // Each session's reports start with look:on, show its server and the share once, and end with
    // noserver then look:off.
    for (const auto& [generation, peer] : {std::pair<std::uint32_t, std::string>{1, "alice"}, {2, "bob"}}) {
        const std::vector<std::string>& lines = bySession[generation];
        ASSERT_GE(lines.size(), 5u) << generation;
        EXPECT_EQ(lines.front(), "look:on") << generation;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "server:" + peer + ":0"), 1) << generation;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "share:Music|노래|3"), 1) << generation;
        EXPECT_EQ(lines[lines.size() - 2], "noserver") << generation;
        EXPECT_EQ(lines.back(), "look:off") << generation;
    }
}

TEST_F(BrowseServerTest, AFailedConnectIsLoggedWithoutASessionEnd) {
    std::uint16_t deadPort = 0;
    {
        // The raw peer is destroyed at the end of the block, leaving a port on which the connect
        // fails.
        test::CRawPeer closed; // a free port on which nobody listens afterwards
        deadPort = closed.Port();
    }
    browser.SetStartPath("\\");
    ASSERT_EQ(browser.Start(htonl(INADDR_LOOPBACK), htons(deadPort), "ghost"), 1);
    EXPECT_TRUE(sink.WaitFor("look:off"));
    EXPECT_TRUE(sink.Has("log1:\"ghost\"의 서버에 접속을 실패했습니다. 이 서버는 현재 운영중이지 않거나 NAT망 "
                         "내부에 존재하는 서버일수 있습니다.."));
    // A failed connect turns the look off and logs the failure, but since no session began the
    // page gets no "noserver".
    EXPECT_FALSE(sink.Has("noserver"));
}

} // namespace
} // namespace velodar
