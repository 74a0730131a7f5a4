// Transfers between two velodar-node processes and the test service on
// loopback: browse, queue, receive and check; upload; a download cut in the
// middle and resumed; the queues across a restart; a folder tree.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "NodeFixture.h"
#include "support/WaitFor.h"

using namespace velodar::nodetest;
namespace fs = std::filesystem;

namespace {

class NodeTransferTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }

    // Bob serves, alice fetches; bob logs in first so alice's list has him.
    void StartBoth(const std::vector<std::string>& bobExtra = {}) {
        bob = StartNode("bob", bobExtra);
        alice = StartNode("alice");
        ASSERT_TRUE(alice && bob);
        LogIn(*bob, "bob", "pw2");
        LogIn(*alice, "alice", "secret12");
    }

    static bool Done(const std::string& q, const std::string& name) { return QueueState(q, name) == 16; }

    std::unique_ptr<NodeProcess> alice;
    std::unique_ptr<NodeProcess> bob;
};

int CompleteListRows(const std::string& home, const std::string& user, const std::string& name) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((home + "/completelist.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000); // the node may be writing its row
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM completelist WHERE userid=? AND filename LIKE ?", -1,
                               &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, user.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, ("%" + name).c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                count = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

} // namespace

TEST_F(NodeTransferTest, BrowseQueueReceiveEqualBytesAndTheRowGoes) {
    WriteFile(Share("bob") / "data.bin", 300000, 1);
    StartBoth();
    Ok(*bob, "set TransCompleteSave 1");

    // Browse: the root with the shared folder, then the folder's entries.
    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse server bob", 20000, from).empty());
    ASSERT_FALSE(alice->WaitFor("event browse share s 3", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "ls \\s");
    ASSERT_FALSE(alice->WaitFor("event browse path 0 \\s", 20000, from).empty());
    ASSERT_FALSE(alice->WaitFor("event browse entry 3 300000 data.bin", 20000, from).empty());

    from = alice->LineCount();
    EXPECT_EQ(alice->Command("download bob 300000 \\s data.bin"), "ok download bob data.bin");
    EXPECT_FALSE(alice->WaitFor("event queued 0 1 bob 300000 \\s data.bin", 20000, from).empty());
    const std::string q = WaitQueue(*alice, [](const std::string& s) { return Done(s, "data.bin"); });
    ASSERT_EQ(QueueState(q, "data.bin"), 16) << q;
    EXPECT_EQ(QueueDone(q, "data.bin"), 300000);
    EXPECT_EQ(Sha256(Down("alice") / "data.bin"), Sha256(Share("bob") / "data.bin"));
    EXPECT_FALSE(fs::exists(Down("alice") / "_velodar_data.bin"));
    EXPECT_EQ(RtflRows(Home("alice")), 0) << "a finished item keeps no row";

    // The served side logged the finished download of its visitor (after
    // the last bytes went out, so perhaps after alice has them).
    EXPECT_TRUE(velodar::test::WaitFor([&] { return CompleteListRows(Home("bob"), "alice", "data.bin") == 1; }, 20000));

    // A finished item cannot be stopped; delete removes it.
    EXPECT_EQ(alice->Command("stop bob data.bin"), "error stop bob data.bin");
    EXPECT_EQ(alice->Command("delete bob data.bin"), "ok delete bob data.bin");
    EXPECT_EQ(alice->Command("queue"), "ok queue 0");
    EXPECT_EQ(alice->Command("delete bob data.bin"), "error delete bob data.bin");
    EXPECT_EQ(alice->Quit(), 0);
    EXPECT_EQ(bob->Quit(), 0);
}

TEST_F(NodeTransferTest, UploadEndToEnd) {
    StartBoth();
    // Bob lets everyone upload into his shared folder.
    Ok(*bob, "right set s [all] 7");
    const fs::path local = fs::path(Home("alice")) / "up.bin";
    WriteFile(local, 200001, 2);

    EXPECT_EQ(alice->Command("upload bob \\s " + local.string()), "ok upload bob " + local.string() + " 200001");
    const std::string q = WaitQueue(*alice, [&](const std::string& s) { return QueueState(s, local.string()) & 20; });
    ASSERT_EQ(QueueState(q, local.string()), 16) << q;
    // Done for the uploader once the bytes are sent; bob may still write them.
    EXPECT_TRUE(velodar::test::WaitFor([&] { return Sha256(Share("bob") / "up.bin") == Sha256(local); }, 20000));
    EXPECT_EQ(RtflRows(Home("alice")), 0);
    EXPECT_EQ(alice->Command("upload bob \\s " + Home("alice") + "/missing"),
              "error upload " + Home("alice") + "/missing no file");
}

TEST_F(NodeTransferTest, CutMidFileThenQueuedAgainResumesAndEndsEqual) {
    // 3 MiB at about 800 KB/s: the cut comes well before the end.
    const size_t size = 3 * 1024 * 1024;
    WriteFile(Share("bob") / "big.bin", size, 3);
    StartBoth();
    Ok(*bob, "set LimitSpeed 10");
    Ok(*alice, "download bob " + std::to_string(size) + " \\s big.bin");
    std::string q = WaitQueue(*alice, [](const std::string& s) { return QueueDone(s, "big.bin") > 300000; });
    ASSERT_GT(QueueDone(q, "big.bin"), 300000) << q;

    // The serving node goes away mid-file.
    EXPECT_EQ(bob->Quit(), 0);
    q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "big.bin") == 4; });
    ASSERT_EQ(QueueState(q, "big.bin"), 4) << q;
    const auto partial = fs::file_size(Down("alice") / "_velodar_big.bin");
    ASSERT_GT(partial, 0u);
    ASSERT_LT(partial, size);
    EXPECT_EQ(RtflRows(Home("alice"), "FileName='big.bin'"), 1);
    // A mark in the partial file: a resumed download keeps it, a download
    // that started over would not.
    {
        std::fstream f(Down("alice") / "_velodar_big.bin", std::ios::in | std::ios::out | std::ios::binary);
        char first = 0;
        f.read(&first, 1);
        first = static_cast<char>(~first);
        f.seekp(0);
        f.write(&first, 1);
        std::ifstream src(Share("bob") / "big.bin", std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        expected[0] = first;
        std::ofstream(fs::path(Home("alice")) / "expected.bin", std::ios::binary) << expected;
    }

    // Bob comes back (on new ports); alice queues the file again, agrees to
    // replace the failed item and to resume the partial file.
    bob = StartNode("bob");
    ASSERT_TRUE(bob);
    LogIn(*bob, "bob", "pw2");
    Ok(*bob, "set LimitSpeed 0");
    RefreshList(*alice);
    Ok(*alice, "set ContinueRecv 0");
    Ok(*alice, "answer yes");
    Ok(*alice, "answer yes");
    const size_t from = alice->LineCount();
    Ok(*alice, "download bob " + std::to_string(size) + " \\s big.bin");
    EXPECT_FALSE(alice->WaitFor("question ", 20000, from).empty());
    q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "big.bin") & 20; });
    ASSERT_EQ(QueueState(q, "big.bin"), 16) << q;
    EXPECT_EQ(Sha256(Down("alice") / "big.bin"), Sha256(fs::path(Home("alice")) / "expected.bin"));
    // The replace and the resume question, both answered yes.
    const auto lines = alice->Lines();
    int questions = 0;
    for (size_t i = from; i < lines.size(); ++i)
        questions += lines[i].rfind("question ", 0) == 0 && lines[i].find("-> yes") != std::string::npos;
    EXPECT_EQ(questions, 2);
}

TEST_F(NodeTransferTest, QueuesComeBackAfterARestart) {
    const size_t size = 3 * 1024 * 1024;
    WriteFile(Share("bob") / "one.bin", size, 4);
    WriteFile(Share("bob") / "two.bin", 1000, 5);
    StartBoth();
    Ok(*bob, "set LimitSpeed 10");
    Ok(*alice, "download bob " + std::to_string(size) + " \\s one.bin");
    Ok(*alice, "download bob 1000 \\s two.bin");
    std::string q = WaitQueue(*alice, [](const std::string& s) { return QueueDone(s, "one.bin") > 100000; });
    ASSERT_GT(QueueDone(q, "one.bin"), 100000) << q;
    EXPECT_EQ(QueueState(q, "two.bin"), 2) << q;
    EXPECT_EQ(RtflRows(Home("alice")), 2);
    // The node ends while the first item runs and the second waits.
    EXPECT_EQ(alice->Quit(), 0);
    const auto partial = fs::file_size(Down("alice") / "_velodar_one.bin");
    ASSERT_GT(partial, 0u);

    alice = StartNode("alice");
    ASSERT_TRUE(alice);
    q = alice->Command("queue");
    EXPECT_EQ(q.rfind("ok queue 2 [bob 1 ", 0), 0u) << q;
    // The one that never started comes back cancelled; the running one as
    // failed or cancelled, resuming from its partial file.
    EXPECT_EQ(QueueState(q, "two.bin"), 8) << q;
    const int oneState = QueueState(q, "one.bin");
    EXPECT_TRUE(oneState == 4 || oneState == 8) << q;
    EXPECT_EQ(QueueDone(q, "one.bin"), static_cast<long long>(partial)) << q;
    EXPECT_NE(QueueEntry(q, "one.bin").find(" " + std::to_string(size) + " "), std::string::npos) << q;
    EXPECT_EQ(RtflRows(Home("alice")), 2);

    // After a login a resend takes both in turn, the first resumed.
    Ok(*bob, "set LimitSpeed 0");
    LogIn(*alice, "alice", "secret12");
    Ok(*alice, "resend bob one.bin");
    Ok(*alice, "resend bob two.bin");
    q = WaitQueue(*alice, [](const std::string& s) { return Done(s, "one.bin") && Done(s, "two.bin"); });
    EXPECT_TRUE(Done(q, "one.bin") && Done(q, "two.bin")) << q;
    EXPECT_EQ(Sha256(Down("alice") / "one.bin"), Sha256(Share("bob") / "one.bin"));
    EXPECT_EQ(Sha256(Down("alice") / "two.bin"), Sha256(Share("bob") / "two.bin"));
    EXPECT_EQ(RtflRows(Home("alice")), 0);
}

// A tree of sub-folders, fetched twice into the same local folder: the
// second run's files take free names beside the first ones, in the
// sub-folders as at the top, every byte equal and no partial file left.
TEST_F(NodeTransferTest, FolderDownloadOfATreeWithSubFoldersTwiceIntoOneFolder) {
    const fs::path tree = Share("bob") / "tree";
    WriteFile(tree / "a.bin", 5000, 5);
    WriteFile(tree / "sub" / "b.bin", 7000, 6);
    WriteFile(tree / "sub" / "deep" / "c.bin", 9000, 7);
    StartBoth();

    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse share s", 20000, from).empty());
    const char* names[] = {"got\\a.bin", "got\\sub\\b.bin", "got\\sub\\deep\\c.bin"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        from = alice->LineCount();
        EXPECT_EQ(alice->Command("getfolder \\s\\tree got"), "ok getfolder \\s\\tree got");
        EXPECT_FALSE(alice->WaitFor("event browse summary 3 ", 20000, from).empty());
        ASSERT_FALSE(alice->WaitFor("event folderqueued 3 got", 20000, from).empty());
        const std::string q = WaitQueue(*alice, [&](const std::string& s) {
            for (const char* name : names)
                if (!Done(s, name))
                    return false;
            return true;
        });
        for (const char* name : names)
            EXPECT_EQ(QueueState(q, name), 16) << name << " " << q;
        EXPECT_EQ(RtflRows(Home("alice")), 0);
        // The finished items go, so the second run asks no question.
        Ok(*alice, "clear 16");
    }
    const fs::path got = Down("alice") / "got";
    for (const auto& [first, second, source] :
         {std::tuple{got / "a.bin", got / "a(1).bin", tree / "a.bin"},
          std::tuple{got / "sub" / "b.bin", got / "sub" / "b(1).bin", tree / "sub" / "b.bin"},
          std::tuple{got / "sub" / "deep" / "c.bin", got / "sub" / "deep" / "c(1).bin", tree / "sub" / "deep" / "c.bin"}}) {
        EXPECT_EQ(Sha256(first), Sha256(source)) << first;
        EXPECT_EQ(Sha256(second), Sha256(source)) << second;
    }
    for (const auto& entry : fs::recursive_directory_iterator(Down("alice")))
        EXPECT_EQ(entry.path().filename().string().rfind("_velodar", 0), std::string::npos) << entry.path();
}

// A file whose path on the serving side passes the wire's 260 bytes (a
// 255-byte name in "\files\" or in "\음악\", 4 bytes in CP949) could never
// be asked for: the own server neither lists it nor counts it in a folder
// summary, and a queue request for it (as a peer written by others may
// list it) is refused at once with a line naming the file.
TEST_F(NodeTransferTest, NamesWhosePathPassesTheBoundAreNeitherListedCountedNorQueued) {
    const std::string music = "음악";
    const fs::path files = fs::path(Home("bob")) / "files";
    const fs::path songs = fs::path(Home("bob")) / music;
    const std::string longName = std::string(251, 'L') + ".bin"; // 255 bytes
    const std::string otherLong = std::string(251, 'M') + ".bin";
    WriteFile(files / longName, 3000, 30);
    WriteFile(files / "ok.bin", 1000, 31);
    WriteFile(songs / longName, 3000, 32);
    WriteFile(songs / "short.bin", 2000, 33);
    WriteFile(songs / "longdir" / longName, 200000, 34);
    WriteFile(songs / "longdir" / otherLong, 200000, 35);
    WriteFile(songs / "longdir" / "fit.bin", 4000, 36);
    StartBoth();
    Ok(*bob, "share add files " + files.string());
    Ok(*bob, "share add " + music + " " + songs.string());

    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse share " + music, 20000, from).empty());
    // A listing ends where the status asked for after it is answered.
    for (const std::string& folder : {std::string("\\files"), "\\" + music, "\\" + music + "\\longdir"}) {
        SCOPED_TRACE(folder);
        from = alice->LineCount();
        Ok(*alice, "ls " + folder);
        ASSERT_FALSE(alice->WaitFor("event browse path 0 " + folder, 20000, from).empty());
        Ok(*alice, "bstatus");
        ASSERT_FALSE(alice->WaitFor("event browse counters", 20000, from).empty());
        const std::vector<std::string> lines = alice->Lines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            EXPECT_EQ(line.find(longName), std::string::npos) << line;
            EXPECT_EQ(line.find(otherLong), std::string::npos) << line;
        }
    }
    // The folder summary counts what the folder listing would send.
    from = alice->LineCount();
    Ok(*alice, "summary \\files");
    EXPECT_FALSE(alice->WaitFor("event browse summary 1 0 1000 \\files", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "summary \\" + music);
    EXPECT_FALSE(alice->WaitFor("event browse summary 2 1 6000 \\" + music, 20000, from).empty());
    from = alice->LineCount();
    EXPECT_EQ(alice->Command("getfolder \\" + music + "\\longdir got"), "ok getfolder \\" + music + "\\longdir got");
    EXPECT_FALSE(alice->WaitFor("event browse summary 1 0 4000 \\" + music + "\\longdir", 20000, from).empty());
    ASSERT_FALSE(alice->WaitFor("event folderqueued 1 got", 20000, from).empty());
    std::string q = WaitQueue(*alice, [](const std::string& s) { return Done(s, "got\\fit.bin"); });
    ASSERT_EQ(QueueState(q, "got\\fit.bin"), 16) << q;
    EXPECT_EQ(Sha256(Down("alice") / "got" / "fit.bin"), Sha256(songs / "longdir" / "fit.bin"));

    // Asked for anyway: refused when queued, the file named in the line.
    for (const std::string& folder : {std::string("\\files"), "\\" + music}) {
        from = alice->LineCount();
        EXPECT_EQ(alice->Command("download bob 3000 " + folder + " " + longName), "ok download bob " + longName);
        EXPECT_FALSE(
            alice->WaitFor("event log 4 '" + longName + "' 은(는) 이름이 너무 길어 받을 수 없습니다.", 5000, from)
                .empty())
            << folder;
        EXPECT_EQ(QueueEntry(alice->Command("queue"), longName), "") << folder;
    }
    EXPECT_EQ(RtflRows(Home("alice")), 0);
    EXPECT_FALSE(fs::exists(Down("alice") / longName));
}

TEST_F(NodeTransferTest, PaidDownloadOverTenMiBMovesPointsAndTenMiBIsFree) {
    const size_t paid = 12 * 1024 * 1024;
    const size_t free = 10485760;
    WriteFile(Share("bob") / "free.bin", free, 8);
    WriteFile(Share("bob") / "paid.bin", paid, 9);
    StartBoth();

    // Exactly 10 MiB: no ticket, nothing paid.
    size_t from = alice->LineCount();
    Ok(*alice, "download bob " + std::to_string(free) + " \\s free.bin");
    std::string q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "free.bin") & 20; });
    ASSERT_EQ(QueueState(q, "free.bin"), 16) << q;
    EXPECT_FALSE(alice->WaitFor("event log 2 10MB미만의 파일이나", 20000, from).empty());
    EXPECT_TRUE(service.Tickets().All().empty());

    // 12 MiB: a ticket for 96 points, checked by bob's server and paid.
    from = alice->LineCount();
    const size_t bobFrom = bob->LineCount();
    Ok(*alice, "download bob " + std::to_string(paid) + " \\s paid.bin");
    q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "paid.bin") & 20; });
    ASSERT_EQ(QueueState(q, "paid.bin"), 16) << q;
    EXPECT_EQ(Sha256(Down("alice") / "paid.bin"), Sha256(Share("bob") / "paid.bin"));
    EXPECT_FALSE(alice->WaitFor("event log 8 \"bob\"에게 96포인트를 지불했습니다.(download : paid.bin)", 5000, from)
                     .empty());
    EXPECT_FALSE(bob->WaitFor("event log 8 \"alice\"(으)로 부터 96포인트를 받았습니다.", 20000, bobFrom).empty());
    const auto tickets = service.Tickets().All();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].payer, "alice");
    EXPECT_EQ(tickets[0].payee, "bob");
    EXPECT_EQ(tickets[0].points, 96u);
    EXPECT_EQ(tickets[0].checks, 1);
    EXPECT_TRUE(tickets[0].paid);
    EXPECT_EQ(service.Users().Balance("alice").value_or(-1), 1000 - 96);
    EXPECT_EQ(service.Users().Balance("bob").value_or(-1), 500 + 96);
    EXPECT_FALSE(alice->WaitFor("event jobdone", 20000, from).empty());
}

TEST_F(NodeTransferTest, HostileNamesNeverLeaveTheDownloadFolder) {
    WriteFile(Share("bob") / "x", 100, 10);
    WriteFile(Share("bob") / "tree" / "a.bin", 100, 11);
    StartBoth();
    // Names a script, a link or a peer might give: each item fails (or is
    // never queued) and nothing appears outside the download folder.
    for (const std::string name : {"..\\..\\x", "/etc/x", "C:\\x", "sub\\..\\..\\x"}) {
        const std::string r = alice->Command("download bob 100 \\s " + name);
        if (r.rfind("ok ", 0) != 0)
            continue;
        const std::string q =
            WaitQueue(*alice, [&](const std::string& s) { const int st = QueueState(s, name); return st == 4 || st == -1; });
        const int state = QueueState(q, name);
        EXPECT_TRUE(state == 4 || state == -1) << name << " " << q;
        if (state == 4) {
            EXPECT_EQ(QueueEntry(q, name).find(" | ]"), std::string::npos) << "a failure says why: " << q;
        }
    }
    // A folder download whose target folder climbs out.
    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse share s", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "getfolder \\s\\tree ..\\..\\out");
    alice->WaitFor("event folderqueued", 3000, from);
    const std::string q = WaitQueue(*alice, [](const std::string& s) {
        const int st = QueueState(s, "..\\..\\out\\a.bin");
        return st == 4 || st == -1;
    });
    const int st = QueueState(q, "..\\..\\out\\a.bin");
    EXPECT_TRUE(st == 4 || st == -1) << q;

    EXPECT_FALSE(fs::exists(dir.Path() / "x"));
    EXPECT_FALSE(fs::exists(fs::path(Home("alice")) / "x"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));
    EXPECT_FALSE(fs::exists(fs::path(Home("alice")) / "out"));
    EXPECT_FALSE(fs::exists("/etc/x"));
    EXPECT_TRUE(fs::is_empty(Down("alice"))) << "nothing at all was written";
}

TEST_F(NodeTransferTest, ContinueRecvChoicesWithAPartialFilePresent) {
    struct Case {
        const char* name;
        int continueRecv;
        const char* answer; // to the resume question, when one is asked
        bool asked;
        bool resumed;
    };
    const Case cases[] = {
        {"ask-yes.bin", 0, "yes", true, true},
        {"ask-no.bin", 0, "no", true, false},
        {"never.bin", 1, nullptr, false, false},
        {"always.bin", 2, nullptr, false, true},
    };
    const size_t size = 200000;
    const size_t half = 100000;
    StartBoth();
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Share("bob") / c.name, size, ++seed);
        // A partial file of the first half whose first byte differs from
        // the source: kept by a resume, replaced by a new start.
        std::ifstream src(Share("bob") / c.name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        bytes[0] = static_cast<char>(~bytes[0]);
        std::ofstream(Down("alice") / ("_velodar_" + std::string(c.name)), std::ios::binary) << bytes.substr(0, half);
        const fs::path expected = fs::path(Home("alice")) / (std::string(c.name) + ".expected");
        std::ofstream(expected, std::ios::binary) << bytes;

        Ok(*alice, "set ContinueRecv " + std::to_string(c.continueRecv));
        if (c.answer)
            Ok(*alice, std::string("answer ") + c.answer);
        const size_t from = alice->LineCount();
        Ok(*alice, "download bob " + std::to_string(size) + " \\s " + c.name);
        const std::string q = WaitQueue(*alice, [&](const std::string& s) { return QueueState(s, c.name) & 20; });
        ASSERT_EQ(QueueState(q, c.name), 16) << q;
        const std::string got = Sha256(Down("alice") / c.name);
        if (c.resumed)
            EXPECT_EQ(got, Sha256(expected));
        else
            EXPECT_EQ(got, Sha256(Share("bob") / c.name));
        bool asked = false;
        const auto lines = alice->Lines();
        for (size_t i = from; i < lines.size(); ++i)
            asked = asked || lines[i].rfind("question ", 0) == 0;
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(NodeTransferTest, RefusedHelloAndTheIdleEndOfABrowse) {
    bob = StartNode("bob");
    alice = StartNode("alice", {"--browse-idle-sec", "1"});
    ASSERT_TRUE(alice && bob);
    Ok(*bob, "deny add alice");
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");

    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event log 2 접속하고자하는 서버에서 당신을 접근거부하였습니다.", 20000, from).empty());
    ASSERT_FALSE(alice->WaitFor("event browse noserver", 20000, from).empty());
    EXPECT_TRUE(alice->WaitFor("event browse server bob", 0, from).empty());

    // Allowed again: the session opens, then ends by itself when idle.
    Ok(*bob, "deny remove alice");
    from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse server bob", 20000, from).empty());
    from = alice->LineCount();
    ASSERT_FALSE(alice->WaitFor("event log 1 \"bob\"의 서버에 5분동안 아무 요청도 없어 접속을 끊습니다.", 20000, from).empty());
    ASSERT_FALSE(alice->WaitFor("event browse noserver", 20000, from).empty());
    // The session's thread ends just after its last report.
    std::string ls;
    EXPECT_TRUE(velodar::test::WaitFor([&] { return (ls = alice->Command("ls \\s")) == "error ls no session"; }, 20000))
        << ls;
}

TEST_F(NodeTransferTest, StopResendAndClearOfQueueItems) {
    const size_t size = 3 * 1024 * 1024;
    WriteFile(Share("bob") / "slow.bin", size, 30);
    StartBoth();
    Ok(*bob, "set LimitSpeed 10");
    Ok(*alice, "download bob " + std::to_string(size) + " \\s slow.bin");
    std::string q = WaitQueue(*alice, [](const std::string& s) { return QueueDone(s, "slow.bin") > 100000; });
    ASSERT_EQ(QueueState(q, "slow.bin"), 1) << q;
    // A running item can be neither deleted nor cleared; stop cancels it.
    EXPECT_EQ(alice->Command("delete bob slow.bin"), "error delete bob slow.bin");
    Ok(*alice, "clear 31");
    EXPECT_EQ(QueueState(alice->Command("queue"), "slow.bin"), 1);
    EXPECT_EQ(alice->Command("stop bob slow.bin"), "ok stop bob slow.bin");
    q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "slow.bin") == 8; });
    ASSERT_EQ(QueueState(q, "slow.bin"), 8) << q;
    const auto partial = fs::file_size(Down("alice") / "_velodar_slow.bin");
    EXPECT_GT(partial, 0u);

    // Resend goes on from the partial file to the end.
    Ok(*bob, "set LimitSpeed 0");
    EXPECT_EQ(alice->Command("resend bob slow.bin"), "ok resend bob slow.bin");
    q = WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "slow.bin") & 20; });
    ASSERT_EQ(QueueState(q, "slow.bin"), 16) << q;
    EXPECT_EQ(Sha256(Down("alice") / "slow.bin"), Sha256(Share("bob") / "slow.bin"));
    EXPECT_EQ(alice->Command("resend bob slow.bin"), "error resend bob slow.bin") << "a done item is not sent again";

    // Clearing the done items empties the queue; a wrong mask is refused.
    EXPECT_EQ(alice->Command("clear 99"), "error clear usage");
    Ok(*alice, "clear 16");
    EXPECT_EQ(alice->Command("queue"), "ok queue 0");
    EXPECT_EQ(RtflRows(Home("alice")), 0);
}

namespace {

// How many entries of the queue output are in that state.
int CountState(const std::string& queue, int state) {
    int n = 0;
    for (size_t at = queue.find('['); at != std::string::npos; at = queue.find('[', at + 1)) {
        std::istringstream in(queue.substr(at + 1, 40));
        std::string peer;
        int mode = 0, s = -1;
        in >> peer >> mode >> s;
        n += s == state;
    }
    return n;
}

} // namespace

// Select all and stop on a queue of 1,000 one-byte files, while its first
// job still waits to connect: one command, after which the worker takes
// nothing more and the peer sees no transfer; every row of "rtfl.db" says
// what the queue shows, and after kill -9 and a start the queue comes back
// as it was, every never-started item cancelled. A resend of all of them
// then fetches every file.
TEST_F(NodeTransferTest, StopOfAThousandItemsAgreesWithTheStoreAcrossAKill) {
    constexpr int kFiles = 1000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m-%04d.bin", i);
        WriteFile(Share("bob") / "many" / name, 1, static_cast<unsigned>(i));
    }
    bob = StartNode("bob");
    alice = StartNode("alice", {"--transfer-pause-ms", "60000"});
    ASSERT_TRUE(alice && bob);
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");
    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse share s", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "getfolder \\s\\many got");
    ASSERT_FALSE(alice->WaitFor("event folderqueued " + std::to_string(kFiles) + " got", 20000, from).empty());
    std::string q = WaitQueue(*alice, [](const std::string& s) { return CountState(s, 1) == 1; });
    ASSERT_EQ(CountState(q, 1), 1) << "the first job waits in its pause";
    ASSERT_EQ(CountState(q, 2), kFiles - 1);

    EXPECT_EQ(alice->Command("stopall bob", 20000), "ok stopall bob " + std::to_string(kFiles));
    q = alice->Command("queue");
    EXPECT_EQ(CountState(q, 2), 0) << "nothing is left for the worker";
    q = WaitQueue(*alice, [](const std::string& s) { return CountState(s, 8) == kFiles; });
    ASSERT_EQ(CountState(q, 8), kFiles) << q.substr(0, 2000);
    EXPECT_EQ(q.find("상대방서버"), std::string::npos) << "the peer was never out of reach";
    EXPECT_EQ(RtflRows(Home("alice"), "State=8 AND ErrorMessage=''"), kFiles);
    EXPECT_EQ(RtflRows(Home("alice")), kFiles);
    EXPECT_EQ(CountState(alice->Command("queue"), 1), 0) << "no item was taken after the stop";

    alice->Kill();
    alice = StartNode("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->Command("queue"), q) << "the page after the start is the page before the kill";
    EXPECT_EQ(RtflRows(Home("alice"), "State=8"), kFiles);

    LogIn(*alice, "alice", "secret12");
    EXPECT_EQ(alice->Command("resendall bob", 20000), "ok resendall bob " + std::to_string(kFiles));
    q = WaitQueue(*alice, [](const std::string& s) { return CountState(s, 16) == kFiles; }, 180000);
    ASSERT_EQ(CountState(q, 16), kFiles) << q.substr(0, 2000);
    EXPECT_EQ(RtflRows(Home("alice")), 0);
    EXPECT_EQ(fs::file_size(Down("alice") / "got" / "m-0999.bin"), 1u);
    Ok(*alice, "clear 16");
    EXPECT_EQ(alice->Command("queue"), "ok queue 0");
}

namespace {

// The partial files of the download folder: names that begin with either
// form's prefix.
std::vector<std::string> PartialFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("_velodar", 0) == 0)
            names.push_back(name);
    }
    return names;
}

std::uintmax_t SizeOr0(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

// A file whose name is 250 bytes long: "_velodar_" before it would pass the
// file system's 255, so its partial file takes the shorter name. It is
// fetched, stopped and sent again, cut by kill -9 of the fetching node and
// of the serving one, resumed each time from the same partial file, and
// arrives whole under its own name.
TEST_F(NodeTransferTest, AFileWithA250ByteNameResumesAfterAStopAndAKillOfEitherSide) {
    const std::string name = std::string(246, 'n') + ".bin";
    ASSERT_EQ(name.size(), 250u);
    const size_t size = 6 * 1024 * 1024;
    WriteFile(Share("bob") / name, size, 21);
    StartBoth();
    Ok(*bob, "set LimitSpeed 10"); // about 800 KB/s: every cut comes before the end
    Ok(*alice, "set ContinueRecv 2");
    Ok(*alice, "download bob " + std::to_string(size) + " \\s " + name);
    std::string q = WaitQueue(*alice, [&](const std::string& s) { return QueueDone(s, name) > 300000; });
    ASSERT_GT(QueueDone(q, name), 300000) << q;

    // One partial file, of the shorter form, within the limit.
    std::vector<std::string> partials = PartialFiles(Down("alice"));
    ASSERT_EQ(partials.size(), 1u);
    const std::string partialName = partials[0];
    EXPECT_EQ(partialName.rfind("_velodar~", 0), 0u) << partialName;
    EXPECT_LE(partialName.size(), 255u);
    const fs::path partial = Down("alice") / partialName;

    // Stopped, then sent again: it goes on from where it stopped.
    EXPECT_EQ(alice->Command("stop bob " + name), "ok stop bob " + name);
    q = WaitQueue(*alice, [&](const std::string& s) { return QueueState(s, name) == 8; });
    ASSERT_EQ(QueueState(q, name), 8) << q;
    const auto stoppedAt = SizeOr0(partial);
    ASSERT_GT(stoppedAt, 0u);
    EXPECT_EQ(alice->Command("resend bob " + name), "ok resend bob " + name);
    ASSERT_TRUE(velodar::test::WaitFor([&] { return SizeOr0(partial) > stoppedAt + 300000; }, 15000))
        << "the resend did not go on";
    EXPECT_EQ(PartialFiles(Down("alice")), std::vector<std::string>{partialName}) << "the same partial file";

    // kill -9 of the fetching node; its next run finds the partial file.
    alice->Kill();
    const auto killedAt = SizeOr0(partial);
    ASSERT_LT(killedAt, size);
    alice = StartNode("alice");
    ASSERT_TRUE(alice);
    LogIn(*alice, "alice", "secret12");
    q = alice->Command("queue");
    ASSERT_NE(QueueState(q, name), -1) << "the item came back from rtfl.db: " << q;
    EXPECT_EQ(QueueDone(q, name), static_cast<long long>(killedAt)) << q;
    EXPECT_EQ(alice->Command("resend bob " + name), "ok resend bob " + name);
    ASSERT_TRUE(velodar::test::WaitFor([&] { return SizeOr0(partial) > killedAt + 300000; }, 15000))
        << "the resend after the kill did not go on";

    // kill -9 of the serving node: the item fails, the partial file stays.
    bob->Kill();
    q = WaitQueue(*alice, [&](const std::string& s) { return QueueState(s, name) == 4; });
    ASSERT_EQ(QueueState(q, name), 4) << q;
    const auto cutAt = SizeOr0(partial);
    ASSERT_GT(cutAt, killedAt);
    ASSERT_LT(cutAt, size);
    // A mark in the partial file: a resumed download keeps it, one that
    // started over would not.
    {
        std::fstream f(partial, std::ios::in | std::ios::out | std::ios::binary);
        char first = 0;
        f.read(&first, 1);
        first = static_cast<char>(~first);
        f.seekp(0);
        f.write(&first, 1);
        std::ifstream src(Share("bob") / name, std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        expected[0] = first;
        std::ofstream(fs::path(Home("alice")) / "expected.bin", std::ios::binary) << expected;
    }
    bob = StartNode("bob");
    ASSERT_TRUE(bob);
    LogIn(*bob, "bob", "pw2");
    RefreshList(*alice);
    EXPECT_EQ(alice->Command("resend bob " + name), "ok resend bob " + name);
    q = WaitQueue(*alice, [&](const std::string& s) { return QueueState(s, name) & 20; }, 30000);
    ASSERT_EQ(QueueState(q, name), 16) << q;

    // Whole, under its own name, and nothing partial left.
    EXPECT_EQ(Sha256(Down("alice") / name), Sha256(fs::path(Home("alice")) / "expected.bin"));
    EXPECT_TRUE(PartialFiles(Down("alice")).empty());
    EXPECT_EQ(RtflRows(Home("alice")), 0);
    EXPECT_EQ(alice->Quit(), 0);
    EXPECT_EQ(bob->Quit(), 0);
}
