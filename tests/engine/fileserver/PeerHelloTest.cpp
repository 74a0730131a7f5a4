#include "FileServerFixture.h"

#include "ListSinkFixture.h"
#include "engine/fileserver/SharePath.h"

#include <memory>

namespace velodar {
namespace {

using test::CTestPeer;
using test::FileServerTest;
using test::WaitFor;

TEST(SplitSharePath, KindsAndHostileForms) {
    struct Case {
        const char* path;
        int kind;
        const char* folder;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"\\", SHARE_PATH_ROOT, "", {}},
        {"\\Music", SHARE_PATH_FOLDER, "Music", {}},
        {"\\Music\\a\\b.mp3", SHARE_PATH_FOLDER_SUB, "Music", {"a", "b.mp3"}},
        {"\\Music\\\\x.txt", SHARE_PATH_FOLDER_SUB, "Music", {"x.txt"}},          // the folder listing's form
        {"\\Music\\sub\\\\C\\y.txt", SHARE_PATH_FOLDER_SUB, "Music", {"sub", "C", "y.txt"}},
        {"\\Music\\.config", SHARE_PATH_FOLDER_SUB, "Music", {".config"}},
        {"", SHARE_PATH_INVALID, "", {}},
        {"Music", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\a\\", SHARE_PATH_INVALID, "", {}},
        {"\\..\\x", SHARE_PATH_FOLDER_SUB, "..", {"x"}}, // ".." is only a folder name: no share has it
        {"\\Music\\..\\..\\etc\\passwd", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\sub\\..\\..", SHARE_PATH_INVALID, "", {}},
        // Both separators inside a sub path; "." stands for the folder itself.
        {"\\Music\\sub/g.txt", SHARE_PATH_FOLDER_SUB, "Music", {"sub", "g.txt"}},
        {"\\Music\\.\\x", SHARE_PATH_FOLDER_SUB, "Music", {"x"}},
        {"\\Music\\.\\sub\\g.txt", SHARE_PATH_FOLDER_SUB, "Music", {"sub", "g.txt"}},
        {"\\Music\\sub\\./g.txt", SHARE_PATH_FOLDER_SUB, "Music", {"sub", "g.txt"}},
        {"\\Music\\a//b\\.\\c", SHARE_PATH_FOLDER_SUB, "Music", {"a", "b", "c"}},
        {"\\Music\\.", SHARE_PATH_FOLDER, "Music", {}},
        {"\\Music\\.\\./.", SHARE_PATH_FOLDER, "Music", {}},
        {"\\Music\\sub/", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\./..\\x", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\sub/..", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\sub/C:\\x", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\sub\\/x", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\\\/etc", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\a/\x01", SHARE_PATH_INVALID, "", {}},
        {"C:\\x", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\C:\\x", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\/etc", SHARE_PATH_INVALID, "", {}},
        {"\\Music\\a/../../b", SHARE_PATH_INVALID, "", {}},
    };
    for (const Case& c : cases) {
        std::string folder, sub;
        std::vector<std::string> parts;
        EXPECT_EQ(SplitSharePath(c.path, &folder, &sub, &parts), c.kind) << c.path;
        if (c.kind >= SHARE_PATH_FOLDER) {
            EXPECT_EQ(folder, c.folder) << c.path;
            EXPECT_EQ(parts, c.parts) << c.path;
        }
    }
    std::string folder, sub;
    EXPECT_EQ(SplitSharePath("\\Music\\" + std::string(253, 'a'), &folder, &sub), SHARE_PATH_FOLDER_SUB);
    EXPECT_EQ(SplitSharePath("\\Music\\" + std::string(254, 'a'), &folder, &sub), SHARE_PATH_INVALID);
}

TEST_F(FileServerTest, HelloOfEachTypeIsCountedAndLoweredOnce) {
    g_nBringMessage = 1;
    g_strWelcomeMessage.Set("어서 오세요");
    {
        CTestPeer browse(port), download(port), upload(port);
        CPeerHelloAnswer answer;
        ASSERT_EQ(browse.Hello("alice", PEER_SESSION_BROWSE, &answer), PEER_OK);
        EXPECT_EQ(answer.welcome, "어서 오세요");
        ASSERT_EQ(download.Hello("bob", PEER_SESSION_DOWNLOAD, &answer), PEER_OK);
        EXPECT_EQ(answer.welcome, ""); // only visitors who browse see it
        ASSERT_EQ(upload.Hello("carol", PEER_SESSION_UPLOAD), PEER_OK);
        EXPECT_TRUE(download.Silent()); // no server status for a download session
        EXPECT_EQ(g_nVisitors.load(), 1);
        EXPECT_EQ(g_nTransfersOut.load(), 1);
        EXPECT_EQ(g_nTransfersIn.load(), 1);
        EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 3);
        EXPECT_EQ(g_VisitorList.UserIds(), std::vector<std::string>{"alice"});

        // A second hello ends the session and counts nothing more.
        ASSERT_TRUE(browse.Send(BuildHello(CPeerHello{"mallory", PEER_SESSION_BROWSE})));
        EXPECT_TRUE(browse.ClosedByServer());
        // The visitor count, the entry and the session count go in steps
        // of the ending session: wait for all of them.
        ASSERT_TRUE(WaitFor([] {
            return g_nVisitors.load() == 0 && g_VisitorList.UserIds().empty() &&
                   g_pPeerListener->AcceptedSessions() == 2;
        }));
        EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 2);
        EXPECT_TRUE(g_VisitorList.UserIds().empty());
    }
    ASSERT_TRUE(PoolEmpty());
    EXPECT_EQ(g_nTransfersOut.load(), 0);
    EXPECT_EQ(g_nTransfersIn.load(), 0);
    EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 0);
    EXPECT_EQ(g_pPeerListener->DownloadSessions(), 0);
}

TEST_F(FileServerTest, VisitorIdsAreUtf8) {
    {
        CTestPeer visitor(port);
        ASSERT_EQ(visitor.Hello("해달이", PEER_SESSION_BROWSE), PEER_OK);
        ASSERT_TRUE(WaitFor([] { return !g_VisitorList.UserIds().empty(); }));
        // The wire carried CP949; the list holds the UTF-8 text.
        EXPECT_EQ(g_VisitorList.UserIds(), std::vector<std::string>{"\xED\x95\xB4\xEB\x8B\xAC\xEC\x9D\xB4"});
        EXPECT_TRUE(g_VisitorList.Contains("해달이"));
    }
    ASSERT_TRUE(PoolEmpty());
    EXPECT_TRUE(g_VisitorList.UserIds().empty());
}

TEST_F(FileServerTest, UnknownTypeIsRefusedWithAFullLengthAnswerAndEnds) {
    CTestPeer peer(port);
    EXPECT_EQ(peer.Hello("alice", 3), PEER_BAD_TYPE);
    EXPECT_EQ(peer.LastHelloSize(), kPeerHelloRefusalSize);
    EXPECT_TRUE(peer.ClosedByServer());
    EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 0);
}

TEST_F(FileServerTest, DenyListRefusesTheIdInAnyLetterCase) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "Mallory", "spam"), 1);
    {
        CTestPeer peer(port);
        EXPECT_EQ(peer.Hello("mALLORY", PEER_SESSION_BROWSE), PEER_DENIED);
        EXPECT_EQ(peer.LastHelloSize(), kPeerHelloRefusalSize);
        EXPECT_TRUE(peer.Silent()); // stays open ...
        ASSERT_TRUE(peer.Send(BuildStatusRequest()));
        EXPECT_TRUE(peer.ClosedByServer()); // ... until its next request
    }
    {
        // No second try under another ID.
        CTestPeer peer(port);
        EXPECT_EQ(peer.Hello("MALLORY", PEER_SESSION_DOWNLOAD), PEER_DENIED);
        ASSERT_TRUE(peer.Send(BuildHello(CPeerHello{"alice", PEER_SESSION_DOWNLOAD})));
        EXPECT_TRUE(peer.ClosedByServer());
    }
    EXPECT_EQ(g_nTransfersOut.load(), 0);
    EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 0);
}

TEST_F(FileServerTest, EachLimitRefusesTheSessionBeyondIt) {
    StartServer(1, 2); // one upload, two downloads
    struct Case {
        std::int8_t type;
        int allowed;
    };
    for (const Case c : {Case{PEER_SESSION_DOWNLOAD, 2}, Case{PEER_SESSION_UPLOAD, 1}}) {
        std::vector<std::unique_ptr<CTestPeer>> peers;
        for (int i = 0; i < c.allowed; ++i) {
            peers.push_back(std::make_unique<CTestPeer>(port));
            ASSERT_EQ(peers.back()->Hello("user" + std::to_string(i), c.type), PEER_OK);
        }
        CTestPeer over(port);
        EXPECT_EQ(over.Hello("late", c.type), PEER_LIMIT_REACHED) << int(c.type);
        EXPECT_TRUE(over.ClosedByServer());
        // A place that becomes free is given again once the session is reaped.
        peers.front().reset();
        ASSERT_TRUE(WaitFor([&] { return CTestPeer(port).Hello("again", c.type) == PEER_OK; }));
    }
    // Browse sessions are never limited.
    std::vector<std::unique_ptr<CTestPeer>> visitors;
    for (int i = 0; i < 8; ++i) {
        visitors.push_back(std::make_unique<CTestPeer>(port));
        ASSERT_EQ(visitors.back()->Hello("v" + std::to_string(i), PEER_SESSION_BROWSE), PEER_OK);
    }
    EXPECT_EQ(g_nVisitors.load(), 8);
}

TEST_F(FileServerTest, RequestsBeforeTheHelloEndTheSessionUnknownCodesDoNot) {
    {
        CTestPeer peer(port);
        ASSERT_TRUE(peer.SendRaw(3000, {1, 2, 3}));
        EXPECT_TRUE(peer.Silent());
        ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_LIST_REQUEST, "\\")));
        EXPECT_TRUE(peer.ClosedByServer());
    }
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    ASSERT_TRUE(peer.SendRaw(3000, {}));
    ASSERT_TRUE(peer.Send(BuildStatusRequest()));
    auto status = peer.Recv();
    ASSERT_TRUE(status);
    CPeerServerStatus s;
    ASSERT_TRUE(ParseServerStatus(status->payload, &s));
    EXPECT_EQ(s.downloadLimit, 6u);
    ASSERT_TRUE(peer.Send(BuildBye()));
    EXPECT_TRUE(peer.ClosedByServer());
}

TEST_F(FileServerTest, TheTwoHundredFirstConnectionIsClosedAtOnce) {
    std::vector<std::unique_ptr<CTestPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        peers.push_back(std::make_unique<CTestPeer>(port));
        ASSERT_TRUE(peers.back()->Connected());
    }
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard lock(g_pPeerListener->PoolLock());
        return g_pPeerListener->InUseCount() == 200;
    }));
    CTestPeer extra(port);
    ASSERT_TRUE(extra.Connected());
    EXPECT_TRUE(extra.ClosedByServer());
    EXPECT_EQ(peers.back()->Hello("last", PEER_SESSION_BROWSE), PEER_OK);
    peers.clear();
    EXPECT_TRUE(PoolEmpty());
}

TEST_F(FileServerTest, AConnectionWithoutHelloIsClosedAfterTheIdleTimeOut) {
    g_Timing.peerIdleTimeoutMs = 200;
    CTestPeer idle(port);
    EXPECT_TRUE(idle.ClosedByServer(5000));
    EXPECT_TRUE(PoolEmpty());
}

// The server-operation page disconnects a visitor: the connection ends, the
// reaper releases the session, and the entry goes; the kick and the removal
// are each reported once, never while the list is held.
TEST_F(FileServerTest, KickEndsAVisitorAndItsEntryGoesOnce) {
    test::CListSink sink;
    sink.probe = [] { (void)g_VisitorList.UserIds(); };
    SetEventSink(&sink);
    struct Uninstall {
        ~Uninstall() { SetEventSink(nullptr); }
    } uninstall; // before the sink goes, whichever way the test ends
    {
        CTestPeer alice(port), bob(port);
        ASSERT_EQ(alice.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
        ASSERT_EQ(bob.Hello("bob", PEER_SESSION_BROWSE), PEER_OK);
        ASSERT_EQ(sink.visitorReports.load(), 2);
        g_VisitorList.Kick("alice");
        EXPECT_TRUE(alice.ClosedByServer());
        EXPECT_TRUE(WaitFor([] { return g_VisitorList.UserIds() == std::vector<std::string>{"bob"}; }));
        EXPECT_TRUE(WaitFor([&] { return sink.visitorReports.load() == 4; }));
        EXPECT_TRUE(bob.Silent()); // the other visitor stays
        ASSERT_TRUE(bob.Send(BuildStatusRequest()));
        EXPECT_TRUE(bob.Recv());
    }
    EXPECT_TRUE(PoolEmpty());
    EXPECT_TRUE(g_VisitorList.UserIds().empty());
    EXPECT_EQ(sink.visitorReports.load(), 5);
    EXPECT_EQ(sink.reportsUnderLock.load(), 0);
}

// A user's second browse session is not listed; when it ends, the listed
// one is stopped too and the user's entry goes, as when the listed one ends.
TEST_F(FileServerTest, TheEndOfAUsersSecondBrowseStopsTheFirstAndTheEntryGoes) {
    {
        CTestPeer first(port);
        ASSERT_EQ(first.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
        {
            CTestPeer second(port);
            ASSERT_EQ(second.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
            EXPECT_EQ(g_nVisitors.load(), 2);
            EXPECT_EQ(g_VisitorList.UserIds(), std::vector<std::string>{"alice"});
        }
        EXPECT_TRUE(first.ClosedByServer());
        // The count drops before the entry goes: both are waited for.
        ASSERT_TRUE(WaitFor([] { return g_nVisitors.load() == 0 && g_VisitorList.UserIds().empty(); }))
            << g_nVisitors.load() << " visitors, " << g_VisitorList.UserIds().size() << " listed";
    }
    EXPECT_TRUE(PoolEmpty());
    // The listed one ending first leaves the second open, without an entry.
    auto listed = std::make_unique<CTestPeer>(port);
    ASSERT_EQ(listed->Hello("bob", PEER_SESSION_BROWSE), PEER_OK);
    CTestPeer second(port);
    ASSERT_EQ(second.Hello("bob", PEER_SESSION_BROWSE), PEER_OK);
    listed.reset();
    ASSERT_TRUE(WaitFor([] { return g_nVisitors.load() == 1 && g_VisitorList.UserIds().empty(); }))
        << g_nVisitors.load() << " visitors, " << g_VisitorList.UserIds().size() << " listed";
    EXPECT_TRUE(second.Silent());
    ASSERT_TRUE(second.Send(BuildStatusRequest()));
    EXPECT_TRUE(second.Recv());
}

TEST_F(FileServerTest, PortZeroYieldsTheChosenPortAndStopEndsEverything) {
    CTestPeer a(port), b(port);
    ASSERT_EQ(a.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    ASSERT_EQ(b.Hello("bob", PEER_SESSION_BROWSE), PEER_OK);
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), -1);
    {
        std::lock_guard lock(g_pPeerListener->PoolLock());
        EXPECT_EQ(g_pPeerListener->InUseCount(), 0u);
    }
    EXPECT_TRUE(g_VisitorList.UserIds().empty());
    EXPECT_EQ(g_nVisitors.load(), 0);
    EXPECT_TRUE(a.ClosedByServer());
    EXPECT_TRUE(b.ClosedByServer());
}

// The accept thread sleeps until there is something to do: a session that
// ends, however it ends, is reaped long before a pass period would have
// come round, and a later visitor is served as before.
TEST_F(FileServerTest, AQuietServerReapsEachEndingSessionWithoutWaitingAPass) {
    g_Timing.peerAcceptPollMs = 600000;
    // Let the pass that was waiting with the fixture's short period end.
    {
        CTestPeer first(port);
        ASSERT_EQ(first.Hello("first", PEER_SESSION_BROWSE), PEER_OK);
    }
    ASSERT_TRUE(PoolEmpty());
    struct Case {
        const char* what;
        std::function<void(CTestPeer&)> end;
    };
    const Case cases[] = {
        {"the visitor leaves", [](CTestPeer& peer) { peer.Socket().Close(); }},
        {"the visitor is kicked",
         [](CTestPeer& peer) {
             g_VisitorList.Kick("alice");
             EXPECT_TRUE(peer.ClosedByServer());
         }},
        {"the visitor says bye", [](CTestPeer& peer) { EXPECT_TRUE(peer.SendRaw(PEER_BYE, {})); }},
    };
    for (const Case& c : cases) {
        CTestPeer peer(port);
        ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK) << c.what;
        c.end(peer);
        EXPECT_TRUE(PoolEmpty()) << c.what;
        EXPECT_TRUE(g_VisitorList.UserIds().empty()) << c.what;
        EXPECT_EQ(g_nVisitors.load(), 0) << c.what;
    }
    // Several ending at once are reaped one after another without a pass between.
    {
        std::vector<std::unique_ptr<CTestPeer>> peers;
        for (int i = 0; i < 5; ++i) {
            peers.push_back(std::make_unique<CTestPeer>(port));
            ASSERT_EQ(peers.back()->Hello("p" + std::to_string(i), PEER_SESSION_BROWSE), PEER_OK);
        }
    }
    EXPECT_TRUE(PoolEmpty());
    EXPECT_EQ(g_nVisitors.load(), 0);
    // The stop does not wait for a pass either.
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
}

// Threads of this process.
std::size_t ThreadCount() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

TEST_F(FileServerTest, ConversationsOneAfterAnotherShareAThreadThatEndsWithTheServer) {
    const std::size_t before = ThreadCount();
    std::size_t afterFirst = 0;
    for (int i = 0; i < 5; ++i) {
        {
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK) << i;
        }
        ASSERT_TRUE(PoolEmpty()) << i;
        if (i == 0)
            afterFirst = ThreadCount();
    }
    EXPECT_EQ(afterFirst, before + 1);
    EXPECT_EQ(ThreadCount(), afterFirst);
    // The server's end takes the waiting session threads and the accept
    // thread with it.
    DestroyPeerListener();
    EXPECT_EQ(ThreadCount(), before - 1);
}

// A server stopped at the end of a connection (logout, reset, program end)
// and not destroyed keeps no thread either; started again, it serves.
TEST_F(FileServerTest, AStoppedServerKeepsNoSessionThreadAndServesAgainWhenStarted) {
    const std::size_t before = ThreadCount();
    for (int round = 0; round < 2; ++round) {
        {
            CTestPeer browse(port), download(port);
            ASSERT_EQ(browse.Hello("alice", PEER_SESSION_BROWSE), PEER_OK) << round;
            ASSERT_EQ(download.Hello("bob", PEER_SESSION_DOWNLOAD), PEER_OK) << round;
        }
        ASSERT_TRUE(PoolEmpty()) << round;
        // A thread that was told to end leaves the process a moment after
        // it is joined on a loaded machine: wait for the count itself.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before + 2; })) << round << " " << ThreadCount();
        EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
        // The accept thread went too.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before - 1; })) << round << " " << ThreadCount();
        // As the next login starts it: listening anew, then accepting.
        StartServer(6, 6);
    }
}

} // namespace
} // namespace velodar
