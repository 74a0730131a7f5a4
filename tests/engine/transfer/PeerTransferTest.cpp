#include "engine/transfer/TransferManager.h"

#include "FakePeerServer.h"
#include "TransferFixture.h"
#include "TransferTestSupport.h"

#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/PointAccount.h"
#include "engine/transfer/TransferListStore.h"
#include "platform/text/Cp949.h"

#include <ctime>
#include <filesystem>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

class PeerTransferTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        g_Timing.transferConnectPauseMs = 0;
        g_Timing.transferBalancePauseMs = 0;
        g_Timing.transferConnectTimeoutMs = 2000;
        g_Timing.transferIoTimeoutMs = 2000;
        g_TransferManager.SetQuestions(&questions);
        g_TransferManager.SetIdentity({"me", "pw", "127.0.0.1", 1});
        SetEventSink(&sink);
        g_PointAccount.SetBalance(0);
    }
    void TearDown() override {
        g_TransferManager.Clear();
        g_TransferManager.SetQuestions(nullptr);
        SetEventSink(nullptr);
        TransferFixture::TearDown();
    }
    // Waits until the peer's item of that name has left states 1 and 2.
    CTransferSession::CItemView WaitEnd(const std::string& peer, const std::string& name) {
        CTransferSession::CItemView found;
        EXPECT_TRUE(WaitFor([&] {
            for (auto& q : g_TransferManager.Snapshot())
                if (q.peerId == peer)
                    for (auto& item : q.items)
                        if (item.name == name && item.state != TRANSFER_ACTIVE && item.state != TRANSFER_QUEUED) {
                            found = item;
                            return true;
                        }
            return false;
        }));
        return found;
    }
    ScriptedQuestions questions;
    LogSink sink;
};

TEST_F(PeerTransferTest, DownloadEndsDoneWithEqualBytesAndNoRow) {
    FakePeerScript script;
    script.fileBytes = Bytes(200000);
    FakePeerServer peer(script);
    g_TransferManager.RequestDownload("bob", "\\Music", "a.bin", 200000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "a.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(item.statusText, "완료");
    EXPECT_EQ(ReadFile(downloads / "a.bin"), script.fileBytes);
    EXPECT_FALSE(fs::exists(downloads / "_velodar_a.bin"));
    EXPECT_EQ(RowCount(), 0);
    auto log = peer.Log();
    ASSERT_EQ(log.paths.size(), 1u);
    EXPECT_EQ(log.paths[0], "\\Music\\a.bin");
    EXPECT_EQ(log.helloType, 2);
    ASSERT_EQ(log.tickets.size(), 1u);
    EXPECT_EQ(log.tickets[0], 0u);
    EXPECT_TRUE(sink.HasLog(LOG_INFO, "10MB미만의"));
}

TEST_F(PeerTransferTest, ResumesFromThePartialFileAndEndsEqual) {
    FakePeerScript script;
    script.fileBytes = Bytes(100000, 3);
    WriteFile(downloads / "_velodar_r.bin", script.fileBytes.substr(0, 40000));
    FakePeerServer peer(script);
    g_nContinueRecv = 2;
    g_TransferManager.RequestDownload("bob", "\\d", "r.bin", 100000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "r.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(ReadFile(downloads / "r.bin"), script.fileBytes);
    ASSERT_EQ(peer.Log().offsets.size(), 1u);
    EXPECT_EQ(peer.Log().offsets[0], 40000u);
}

TEST_F(PeerTransferTest, CutStreamFailsKeepsPartialAndResendResumes) {
    FakePeerScript script;
    script.fileBytes = Bytes(90000, 5);
    script.cutAfter = 30000;
    FakePeerServer peer(script);
    g_nContinueRecv = 2;
    g_TransferManager.RequestDownload("bob", "\\d", "c.bin", 90000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "c.bin");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "접속이 끊어졌습니다.");
    EXPECT_EQ(fs::file_size(downloads / "_velodar_c.bin"), 30000u);
    EXPECT_EQ(RowCount("State=4"), 1);

    // Delete and queue again: it resumes where the partial file ends.
    script.cutAfter = -1;
    peer.SetScript(script);
    ASSERT_TRUE(g_TransferManager.DeleteItem("bob", "c.bin"));
    g_TransferManager.RequestDownload("bob", "\\d", "c.bin", 90000, peer.Address(), peer.Port());
    item = WaitEnd("bob", "c.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(ReadFile(downloads / "c.bin"), script.fileBytes);
    EXPECT_EQ(peer.Log().offsets.back(), 30000u);
}

TEST_F(PeerTransferTest, NeverWritesPastTheAnnouncedSize) {
    FakePeerScript script;
    script.fileBytes = Bytes(50000, 9);
    script.announcedSize = 20000; // the peer then sends more than it announced
    FakePeerServer peer(script);
    g_TransferManager.RequestDownload("bob", "\\d", "s.bin", 20000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "s.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(ReadFile(downloads / "s.bin"), script.fileBytes.substr(0, 20000));
}

TEST_F(PeerTransferTest, TakenNamesGetNumberedNames) {
    FakePeerScript script;
    script.fileBytes = Bytes(1000);
    FakePeerServer peer(script);
    WriteFile(downloads / "t.txt", "old");
    WriteFile(downloads / "t(1).txt", "old1");
    g_TransferManager.RequestDownload("bob", "\\d", "t.txt", 1000, peer.Address(), peer.Port());
    EXPECT_EQ(WaitEnd("bob", "t.txt").state, TRANSFER_DONE);
    EXPECT_EQ(ReadFile(downloads / "t.txt"), "old");
    EXPECT_EQ(ReadFile(downloads / "t(2).txt"), script.fileBytes);
}

// The finished file's view names where it went, with the number it got.
TEST_F(PeerTransferTest, FinishedViewCarriesTimesBytesAndTheFileItGot) {
    FakePeerScript script;
    script.fileBytes = Bytes(3000, 17);
    FakePeerServer peer(script);
    WriteFile(downloads / "노래.mp3", "old");
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    g_TransferManager.RequestDownload("김철수", "\\음악", "노래.mp3", 3000, peer.Address(), peer.Port());
    const auto item = WaitEnd("김철수", "노래.mp3");
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(item.localPath, (downloads / "노래(1).mp3").string());
    EXPECT_EQ(ReadFile(item.localPath), script.fileBytes);
    EXPECT_EQ(item.remoteFolder, "\\음악");
    EXPECT_EQ(item.size, 3000);
    EXPECT_EQ(item.bytes, 3000);
    EXPECT_GE(item.startTime, before);
    EXPECT_LE(item.startTime, after);
    EXPECT_EQ(item.statusText, "완료");
    EXPECT_EQ(peer.Log().paths.at(0), "\\음악\\노래.mp3");
}

TEST_F(PeerTransferTest, RefreshOfTheRunningItemStampsItsLastRefreshTime) {
    FakePeerScript silent;
    silent.stallAfterHello = true;
    FakePeerServer peer(silent);
    g_TransferManager.RequestDownload("bob", "\\d", "run.bin", 10, peer.Address(), peer.Port());
    g_TransferManager.RequestDownload("bob", "\\d", "next.bin", 10, peer.Address(), peer.Port());
    ASSERT_TRUE(WaitFor([&] { return peer.Log().hellos == 1; }));
    CTransferSession::CItemView view;
    ASSERT_TRUE(g_TransferManager.RefreshActiveItem("bob", &view));
    EXPECT_EQ(view.name, "run.bin");
    EXPECT_EQ(view.state, TRANSFER_ACTIVE);
    EXPECT_NE(view.startTime, 0u);
    EXPECT_GE(view.lastRefreshTime, view.startTime);
    const auto items = g_TransferManager.Snapshot().at(0).items;
    EXPECT_EQ(items.at(0).lastRefreshTime, view.lastRefreshTime);
    EXPECT_EQ(items.at(1).lastRefreshTime, 0u);
    EXPECT_EQ(items.at(1).startTime, 0u);
}

// A name taken in a sub-folder (a folder downloaded again into the folder
// it went to) gets a free name as a name at the top does: the first copies
// stay, the new bytes arrive beside them, and no partial file is left.
TEST_F(PeerTransferTest, SubFolderNameTakenGetsAFreeNameBesideTheFirst) {
    FakePeerScript script;
    script.fileBytes = Bytes(1000);
    FakePeerServer peer(script);
    fs::create_directories(downloads / "f" / "g");
    WriteFile(downloads / "f" / "g" / "x.bin", "mine");
    WriteFile(downloads / "f" / "g" / "x(1).bin", "mine too");
    g_TransferManager.RequestDownload("bob", "\\d", "f\\g\\x.bin", 1000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "f\\g\\x.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(item.statusText, "완료");
    EXPECT_EQ(item.localPath, (downloads / "f" / "g" / "x(2).bin").string());
    EXPECT_EQ(ReadFile(downloads / "f" / "g" / "x.bin"), "mine");
    EXPECT_EQ(ReadFile(downloads / "f" / "g" / "x(1).bin"), "mine too");
    EXPECT_EQ(ReadFile(downloads / "f" / "g" / "x(2).bin"), script.fileBytes);
    EXPECT_FALSE(fs::exists(downloads / "f" / "g" / "_velodar_x.bin"));
    EXPECT_EQ(RowCount(), 0);
}

// The download folder setting changed while a file came: the file is
// finished in the folder its partial file was opened in, not stranded
// there under its partial name.
TEST_F(PeerTransferTest, AFileFinishesWhereItStartedWhenTheDownloadFolderChanges) {
    FakePeerScript script;
    script.fileBytes = Bytes(40000, 21);
    script.holdData = true;
    FakePeerServer peer(script);
    g_TransferManager.RequestDownload("bob", "\\d", "sub\\m.bin", 40000, peer.Address(), peer.Port());
    // The download request came: the partial file is open.
    ASSERT_TRUE(WaitFor([&] { return peer.Log().offsets.size() == 1; }));
    const fs::path other = *home / "other";
    fs::create_directories(other);
    g_szDownloadPath.Set(other.string());
    peer.Release();
    const auto item = WaitEnd("bob", "sub\\m.bin");
    EXPECT_EQ(item.state, TRANSFER_DONE) << item.statusText;
    EXPECT_EQ(ReadFile(downloads / "sub" / "m.bin"), script.fileBytes);
    EXPECT_FALSE(fs::exists(downloads / "sub" / "_velodar_m.bin"));
    EXPECT_TRUE(fs::is_empty(other));
}

// Names the download folder cannot hold are refused at queueing (see the
// queue tests); rows of an older list may still hold them. The worker then
// fails each one and never leaves the download folder.
TEST_F(PeerTransferTest, HostileNamesNeverLeaveTheDownloadFolder) {
    FakePeerScript script;
    script.fileBytes = Bytes(100);
    FakePeerServer peer(script);
    const char* names[] = {"..\\..\\x", "/etc/x", "C:\\x", "a\\..\\..\\x", "..", "\\\\x",
                           "\\x", "a/../../x", "x\\", "x\\.", "x:y", "x\x01y", "x\xf0\x9f\x98\x80", "."};
    for (const char* name : names)
        InsertTransfer("evil", name, "\\d", 100, peer.Address(), peer.Port(), TRANSFER_DOWNLOAD, TRANSFER_QUEUED, "");
    g_TransferManager.RestoreQueues();
    ASSERT_EQ(g_TransferManager.Snapshot().at(0).items.size(), std::size(names));
    // A new request for the peer starts the worker; it takes the restored
    // items in their turn.
    g_TransferManager.RequestDownload("evil", "\\d", "ok.bin", 100, peer.Address(), peer.Port());
    for (const char* name : names) {
        auto item = WaitEnd("evil", name);
        EXPECT_EQ(item.state, TRANSFER_FAILED) << name;
        EXPECT_EQ(item.statusText, "받을수 없는 파일 이름입니다.") << name;
    }
    EXPECT_EQ(WaitEnd("evil", "ok.bin").state, TRANSFER_DONE);
    // Nothing but the one good file anywhere in the program folder's tree.
    for (auto& entry : fs::recursive_directory_iterator(home->Path()))
        EXPECT_FALSE(entry.path().filename().string().find('x') == 0) << entry.path();
    EXPECT_EQ(ReadFile(downloads / "ok.bin"), script.fileBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
}

// Names as peers written by others make them: '/' separates folders as '\'
// does, "." and empty parts are skipped.
TEST_F(PeerTransferTest, SlashAndDotPartsLandBelowTheDownloadFolder) {
    FakePeerScript script;
    script.fileBytes = Bytes(300);
    FakePeerServer peer(script);
    const struct {
        const char* name;
        fs::path local;
    } cases[] = {
        {"s/./t\\u.bin", fs::path("s") / "t" / "u.bin"},
        {"v\\\\w.bin", fs::path("v") / "w.bin"},
        {"./top.bin", fs::path("top.bin")},
    };
    for (const auto& c : cases)
        g_TransferManager.RequestDownload("bob", "\\d", c.name, 300, peer.Address(), peer.Port());
    for (const auto& c : cases) {
        EXPECT_EQ(WaitEnd("bob", c.name).state, TRANSFER_DONE) << c.name;
        EXPECT_EQ(ReadFile(downloads / c.local), script.fileBytes) << c.name;
    }
    // The peer is asked for the file by its last name inside the folder.
    EXPECT_EQ(peer.Log().paths[0], "\\d\\u.bin");
}

// A partial file that is a hard link to a file outside the download folder
// is refused, whether the download resumes or starts anew: the linked file
// keeps every byte and the item fails saying the file cannot be opened.
class HardLinkedPartialTest : public PeerTransferTest, public ::testing::WithParamInterface<int> {};

TEST_P(HardLinkedPartialTest, FileBehindTheLinkIsUnchanged) {
    g_nContinueRecv = GetParam();
    const fs::path outside = *home / "precious.txt";
    const std::string kept = "the user's own bytes, not a download";
    WriteFile(outside, kept);
    fs::create_hard_link(outside, downloads / "_velodar_l.bin");
    FakePeerScript script;
    script.fileBytes = Bytes(60000, 4);
    FakePeerServer peer(script);
    g_TransferManager.RequestDownload("bob", "\\d", "l.bin", 60000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "l.bin");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "화일을 열수없습니다.");
    EXPECT_EQ(ReadFile(outside), kept);
    EXPECT_FALSE(fs::exists(downloads / "l.bin"));
    EXPECT_TRUE(peer.Log().offsets.empty()) << "nothing was asked for";
}

INSTANTIATE_TEST_SUITE_P(ResumeOrAnew, HardLinkedPartialTest, ::testing::Values(1, 2));

TEST_F(PeerTransferTest, SilentPeerTimesOutAndTheNextItemRuns) {
    g_Timing.transferIoTimeoutMs = 300;
    FakePeerScript silent;
    silent.stallAfterHello = true;
    FakePeerServer peer(silent);
    g_TransferManager.RequestDownload("bob", "\\d", "one.bin", 10, peer.Address(), peer.Port());
    g_TransferManager.RequestDownload("bob", "\\d", "two.bin", 10, peer.Address(), peer.Port());
    EXPECT_EQ(WaitEnd("bob", "one.bin").state, TRANSFER_FAILED);
    EXPECT_EQ(WaitEnd("bob", "two.bin").state, TRANSFER_FAILED);
    EXPECT_GE(peer.Log().hellos, 2);
}

TEST_F(PeerTransferTest, StopCancelsTheRunningJob) {
    FakePeerScript silent;
    silent.stallAfterHello = true;
    FakePeerServer peer(silent);
    g_TransferManager.RequestDownload("bob", "\\d", "s.bin", 10, peer.Address(), peer.Port());
    ASSERT_TRUE(WaitFor([&] { return peer.Log().hellos == 1; }));
    ASSERT_TRUE(g_TransferManager.StopItem("bob", "s.bin"));
    auto item = WaitEnd("bob", "s.bin");
    EXPECT_EQ(item.state, TRANSFER_CANCELLED);
    EXPECT_EQ(RowCount("State=8"), 1);
}

// The connection reset zeroes the counters while a job runs; the job's end
// must not take them below zero.
TEST_F(PeerTransferTest, CounterZeroedDuringTheJobStaysAtZero) {
    g_nTransfersIn = 0;
    FakePeerScript silent;
    silent.stallAfterHello = true;
    FakePeerServer peer(silent);
    g_TransferManager.RequestDownload("bob", "\\d", "z.bin", 10, peer.Address(), peer.Port());
    ASSERT_TRUE(WaitFor([&] { return g_nTransfersIn.load() == 1; }));
    g_nTransfersIn = 0;
    ASSERT_TRUE(g_TransferManager.StopItem("bob", "z.bin"));
    EXPECT_EQ(WaitEnd("bob", "z.bin").state, TRANSFER_CANCELLED);
    EXPECT_EQ(g_nTransfersIn.load(), 0);
}

// A status text holds 50 bytes as the wire counts them (CP949): a sentence
// that fits stays whole, a longer one loses whole characters only; and the
// event log names the refusal as the item holds it, not the no-payment line.
TEST_F(PeerTransferTest, RefusedHelloFailsWithItsTextCutByCp949Bytes) {
    const struct {
        std::uint8_t status;
        const char* text;
    } cases[] = {
        {248, "접속자가 초과되었습니다. 잠시후 시도해 보세요."},       // 46 bytes: whole
        {249, "해당 서버에 접근 제한 명단에 등록되었습니다. 접속"},    // 63 cut to 49
        {251, "접속중 서비스 장애가 발생했습니다. 잠시후 시도해 "},   // 56 cut to 49
    };
    FakePeerScript script;
    FakePeerServer peer(script);
    for (const auto& c : cases) {
        script.helloStatus = c.status;
        peer.SetScript(script);
        const std::string name = "h" + std::to_string(c.status) + ".bin";
        g_TransferManager.RequestDownload("bob", "\\d", name, 10, peer.Address(), peer.Port());
        const auto item = WaitEnd("bob", name);
        EXPECT_EQ(item.state, TRANSFER_FAILED) << c.status;
        EXPECT_EQ(item.statusText, c.text) << c.status;
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& [kind, text] : sink.Logs())
                if (kind == LOG_INFO && text == c.text)
                    return true;
            return false;
        })) << c.status;
    }
    EXPECT_FALSE(sink.HasLog(LOG_INFO, "10MB미만의")) << "every refusal was named";
}

// An item stored before queueing refused such paths may hold one the wire
// cannot carry: its job says so instead of failing without a word, and
// asks the peer for nothing.
TEST_F(PeerTransferTest, AStoredItemWhosePathPassesTheBoundFailsWithItsText) {
    FakePeerScript script;
    script.fileBytes = Bytes(10);
    FakePeerServer peer(script);
    const std::string name = std::string(254, 'p');
    InsertTransfer("bob", name, "\\files", 10, peer.Address(), peer.Port(), TRANSFER_DOWNLOAD, TRANSFER_QUEUED, "");
    g_TransferManager.RestoreQueues();
    g_TransferManager.RequestDownload("bob", "\\files", "ok.bin", 10, peer.Address(), peer.Port());
    const auto item = WaitEnd("bob", name);
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "상대방의 경로가 너무 길어 요청할수 없습니다.");
    EXPECT_EQ(WaitEnd("bob", "ok.bin").state, TRANSFER_DONE);
    EXPECT_EQ(peer.Log().paths, std::vector<std::string>{"\\files\\ok.bin"});
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1) << "ok.bin alone";
}

TEST_F(PeerTransferTest, AdultFolderRefusedUnder19) {
    FakePeerScript script;
    script.fileBytes = Bytes(10);
    script.permissions = 8 | 2;
    FakePeerServer peer(script);
    g_TransferManager.RequestDownload("bob", "\\d", "adult.bin", 10, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", "adult.bin");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "성인 권한의 폴더 입니다.");
    EXPECT_TRUE(sink.HasLog(LOG_INFO, "성인 권한의 폴더 입니다."));
}

TEST_F(PeerTransferTest, UnreachablePeerFailsAtOnce) {
    g_TransferManager.RequestDownload("bob", "\\d", "u.bin", 10, 0x0100007F, 1 << 8 /* port 1 */);
    auto item = WaitEnd("bob", "u.bin");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "상대방서버에 접속할수 없습니다. 서버리스트를 다시 ");
}

// The server list holds the IDs in CP949, as the list server sends them;
// a resend looks its peer up there by the ID the queue holds in UTF-8.
TEST_F(PeerTransferTest, ResendForAKoreanUserFindsItsServerAndDownloads) {
    FakePeerScript script;
    script.fileBytes = Bytes(5000, 13);
    FakePeerServer peer(script);
    CServerList list;
    g_pServerList = &list;
    struct Reset {
        ~Reset() { g_pServerList = nullptr; }
    } reset;
    // Three bytes a character in UTF-8, two in CP949: the long one fills the
    // ID field's 20 bytes.
    const std::string ids[] = {"김철수", "가나다라마바사아자차"};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        CServerRecord record{};
        record.channel = 0;
        ASSERT_EQ(PutFixedField(record.userId, sizeof record.userId, ids[i]), static_cast<int>(ids[i].size() / 3 * 2));
        record.address = peer.Address();
        record.tcpPort = peer.Port();
        ASSERT_TRUE(list.Add(&record));
        // Stored without an address: only the list knows where the peer is now.
        InsertTransfer(ids[i], "k" + std::to_string(i) + ".bin", "\\d", 5000, 0, 0, TRANSFER_DOWNLOAD,
                       TRANSFER_CANCELLED, "");
    }
    g_TransferManager.RestoreQueues();
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const std::string name = "k" + std::to_string(i) + ".bin";
        ASSERT_TRUE(g_TransferManager.ResendItem(ids[i], name)) << ids[i];
        EXPECT_EQ(WaitEnd(ids[i], name).state, TRANSFER_DONE) << ids[i];
        EXPECT_EQ(ReadFile(downloads / name), script.fileBytes) << ids[i];
    }
    EXPECT_FALSE(sink.HasLog(LOG_INFO, "요청하신 서버정보가 리스트에 없습니다."));
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(PeerTransferTest, UploadSendsTheFileAndItsWholeSize) {
    FakePeerScript script;
    script.uploadHave = 1000;
    FakePeerServer peer(script);
    const std::string content = Bytes(70000, 11);
    const fs::path local = *home / "up.dat";
    WriteFile(local, content);
    g_TransferManager.RequestUpload("bob", "\\Inbox", local.string(), 70000, peer.Address(), peer.Port());
    auto item = WaitEnd("bob", local.string());
    EXPECT_EQ(item.state, TRANSFER_DONE);
    EXPECT_EQ(item.statusText, "완료");
    ASSERT_TRUE(WaitFor([&] { return peer.Log().uploaded.size() == content.size() - 1000; }));
    auto log = peer.Log();
    EXPECT_EQ(log.helloType, 4);
    EXPECT_EQ(log.uploadSize, 70000u);
    EXPECT_EQ(log.uploadPath, "\\Inbox\\up.dat");
    EXPECT_TRUE(log.uploaded == content.substr(1000));
    EXPECT_TRUE(fs::exists(local));
    EXPECT_EQ(RowCount(), 0);
}

} // namespace
} // namespace velodar::test
