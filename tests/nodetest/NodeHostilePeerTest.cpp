// A hostile serving peer, listed as a user, against a velodar-node: its
// listings and folder listings name files outside the download folder;
// nothing lands outside it and the items that are queued fail with a text.

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "HostilePeer.h"
#include "NodeFixture.h"

using namespace velodar::nodetest;
namespace fs = std::filesystem;

namespace {

class NodeHostilePeerTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        ASSERT_NE(peer.Port(), 0);
        service.AddUser("alice", "secret12", 1000);
        velodar::testservice::ServerRecord rec;
        rec.userId = "mallory";
        rec.title = "mallory";
        rec.ipv4 = 0x7F000001;
        rec.tcpPort = peer.Port();
        rec.udpPort = 9;
        rec.shareable = 0;
        service.List().AddListedServer(rec);
        alice = StartNode("alice");
        ASSERT_TRUE(alice);
        LogIn(*alice, "alice", "secret12");
    }

    HostilePeer peer;
    std::unique_ptr<NodeProcess> alice;
};

// The names of the queue output's entries.
std::vector<std::string> QueuedNames(const std::string& queue) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = queue.find('[', at)) != std::string::npos) {
        const size_t end = queue.find(']', at);
        std::istringstream in(queue.substr(at + 1, end - at - 1));
        std::string w;
        for (int i = 0; i < 6; ++i)
            in >> w;
        std::string rest;
        std::getline(in, rest);
        names.push_back(rest.substr(1, rest.find(" | ") - 1));
        at = end + 1;
    }
    return names;
}

} // namespace

TEST_F(NodeHostilePeerTest, NothingLandsOutsideTheDownloadFolder) {
    size_t from = alice->LineCount();
    Ok(*alice, "browse mallory");
    ASSERT_FALSE(alice->WaitFor("event browse share s 3", 20000, from).empty());

    // The listing: only the harmless entry is shown.
    from = alice->LineCount();
    Ok(*alice, "ls \\s");
    ASSERT_FALSE(alice->WaitFor("event browse entry 3 5 ok.bin", 20000, from).empty());
    Ok(*alice, "bstatus");
    ASSERT_FALSE(alice->WaitFor("event browse counters 1 2 3", 20000, from).empty());
    const auto lines = alice->Lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("event browse entry", 0) == 0) {
            EXPECT_EQ(lines[i], "event browse entry 3 5 ok.bin");
        }

    // The folder listing: whatever is queued stays below "got".
    from = alice->LineCount();
    Ok(*alice, "getfolder \\s\\d got");
    ASSERT_FALSE(alice->WaitFor("event folderqueued ", 20000, from).empty());
    // The peer serves one conversation at a time: the downloads come next.
    Ok(*alice, "unbrowse");
    // The user asks for the listed hostile names too.
    for (const std::string name : {"..\\..\\x", "/etc/x", "C:\\x"})
        alice->Command("download mallory 5 \\s " + name);
    const std::string q = WaitQueue(*alice, [](const std::string& s) {
        for (const auto& n : QueuedNames(s))
            if (QueueState(s, n) != 4)
                return false;
        return true;
    });
    const auto names = QueuedNames(q);
    EXPECT_FALSE(names.empty()) << q;
    bool fine = false;
    for (const auto& n : names) {
        EXPECT_EQ(QueueState(q, n), 4) << n << " " << q;
        EXPECT_EQ(QueueEntry(q, n).find(" | ]"), std::string::npos) << "a failure says why: " << q;
        fine = fine || n == "got\\fine.bin";
        if (n.rfind("got\\", 0) == 0) {
            EXPECT_EQ(n.find(".."), std::string::npos) << n;
        }
    }
    EXPECT_TRUE(fine) << q;

    // No file of the peer's names anywhere in the test's folders but below
    // the download folder, and none at the absolute places it named.
    const std::set<std::string> planted = {"x", "y", "u", "w", "v", "z", "evil", "out", "passwd", "fine.bin"};
    const fs::path down = fs::canonical(Down("alice"));
    for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
        if (!planted.count(e.path().filename().string()))
            continue;
        const std::string p = fs::canonical(e.path()).string();
        EXPECT_EQ(p.rfind(down.string() + "/", 0), 0u) << p;
    }
    EXPECT_FALSE(fs::exists("/tmp/evil"));
    EXPECT_FALSE(fs::exists("C:\\evil"));
    EXPECT_FALSE(fs::exists("C:\\x"));
    EXPECT_GE(peer.Conversations(), 2) << "the downloads reached the peer and were refused there";
}

// A flooded folder listing: the summary announced six files, the peer sends
// thousands of records (a few for other folders and targets); at most six
// are queued, all below the chosen folder, and the rest is dropped with
// one log line.
TEST_F(NodeHostilePeerTest, FloodedFolderListingQueuesAtMostTheAnnouncedCount) {
    size_t from = alice->LineCount();
    Ok(*alice, "browse mallory");
    ASSERT_FALSE(alice->WaitFor("event browse share s 3", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "getfolder \\s\\flood got");
    const std::string queued = alice->WaitFor("event folderqueued ", 20000, from);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued, "event folderqueued 6 got");
    Ok(*alice, "unbrowse");
    const std::string q = WaitQueue(*alice, [](const std::string& s) { return !QueuedNames(s).empty(); });
    const auto names = QueuedNames(q);
    EXPECT_LE(names.size(), 6u) << q;
    for (const auto& n : names)
        EXPECT_EQ(n.rfind("got\\f", 0), 0u) << n;
}
