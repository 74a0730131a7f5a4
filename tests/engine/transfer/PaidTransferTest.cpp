// Paid downloads through the transfer worker from the real own file server
// of this process, with the ticket from the test service's authentication
// server and the point check and payment through its cash server. The file
// server's owner ("owner") is logged in at the cash server; the downloader
// ("alice") is the worker's identity.
#include "engine/transfer/TransferManager.h"

#include "FakePeerServer.h"
#include "TransferFixture.h"
#include "TransferTestSupport.h"

#include "engine/core/EventSink.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/ServedTransferCommands.h"
#include "engine/fileserver/ServedTransferList.h"
#include "engine/store/SettingsCopies.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/CashSession.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/PointAccount.h"
#include "platform/text/Cp949.h"
#include "service/TestService.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1048576;
constexpr std::uint16_t kCashPointCheck = 2001;
constexpr std::uint16_t kCashPayment = 2005;
constexpr std::uint16_t kCashBalance = 2013;

// A sparse file of that size with a few marked bytes, so a shifted or
// misplaced resume shows in the comparison without writing megabytes.
void MakeMarkedSparse(const fs::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (std::int64_t at : {std::int64_t{7}, size / 2 + 3, size * 3 / 4 + 11, size - 9}) {
        const std::string mark = "mark@" + std::to_string(at);
        const auto len = static_cast<std::int64_t>(mark.size());
        const std::int64_t where = std::min(at, size - len);
        ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), where), static_cast<ssize_t>(mark.size()));
    }
    ::close(fd);
}

// The first `size` bytes of the source as the partial file of a download.
void CopyPrefix(const fs::path& from, const fs::path& to, std::int64_t size) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::resize_file(to, static_cast<std::uintmax_t>(size));
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb || fs::file_size(a) != fs::file_size(b))
        return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb));
}

class PaidTransferTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        g_Timing.transferConnectPauseMs = 0;
        g_Timing.transferBalancePauseMs = 0;
        g_Timing.transferConnectTimeoutMs = 2000;
        g_Timing.transferIoTimeoutMs = 5000;
        g_Timing.peerAcceptPollMs = 10;
        g_Timing.peerCashAnswerMs = 5000;
        g_Timing.authConnectTimeoutMs = 2000;
        g_Timing.authReplyTimeoutMs = 2000;
        SetEventSink(&sink);
        g_TransferManager.SetQuestions(&questions);
        g_nAccountAge = 30;

        ASSERT_TRUE(service.Start());
        service.AddUser("owner", "pw", 100);
        service.AddUser("alice", "secret", 1000);
        g_TransferManager.SetIdentity({"alice", "secret", "127.0.0.1", service.Ports().auth});

        // The serving side: a share with download rights for alice.
        movies = shares.Path() / "Movies";
        fs::create_directories(movies);
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Movies", movies.string(), ""), 1);
        ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "Movies", "alice", PERM_BROWSE | PERM_DOWNLOAD, ""), 1);
        ASSERT_EQ(CreateCashSession()->SetServer("127.0.0.1", service.Ports().cash), 0);
        ASSERT_EQ(g_pCashSession->StartThread("owner", "pw"), 0);
        ASSERT_TRUE(service.Cash().WaitForLogin("owner", 20000));
        CPeerListener* listener = CreatePeerListener();
        listener->Reset();
        ASSERT_EQ(listener->Listen(0), 0);
        port = listener->GetPort(); // network order, as the queue takes it
        ASSERT_NE(port, 0);
        ASSERT_EQ(listener->Start(6, 6), 0);
    }
    void TearDown() override {
        g_TransferManager.Clear();
        DestroyPeerListener(); // serving sessions end before the cash session goes
        DestroyCashSession();
        service.Stop();
        g_TransferManager.SetQuestions(nullptr);
        SetEventSink(nullptr);
        g_nAccountAge = 0;
        g_nLimitSpeed = 0;
        g_nTransfersIn = 0;
        g_nTransfersOut = 0;
        g_PointAccount.SetBalance(0);
        TransferFixture::TearDown();
    }

    void Download(const std::string& name, std::int64_t size) {
        g_TransferManager.RequestDownload("owner", "\\Movies", name, size, htonl(INADDR_LOOPBACK), port);
    }

    CTransferSession::CItemView WaitEnd(const std::string& name) {
        CTransferSession::CItemView found;
        EXPECT_TRUE(WaitFor([&] {
            for (auto& q : g_TransferManager.Snapshot())
                for (auto& item : q.items)
                    if (item.name == name && item.state != TRANSFER_ACTIVE && item.state != TRANSFER_QUEUED) {
                        found = item;
                        return true;
                    }
            return false;
        }, 30000));
        return found;
    }

    std::int64_t Balance(const std::string& id) { return service.Users().Balance(id).value_or(-1); }

    testservice::TestService service;
    TempDir shares;
    fs::path movies;
    std::uint16_t port = 0;
    ScriptedQuestions questions;
    LogSink sink;
};

struct PaidCase {
    const char* name;
    std::int64_t size;
    std::int64_t partial; // bytes already in the partial file
    std::uint32_t points; // what the download costs
};

class PaidDownloadTest : public PaidTransferTest, public ::testing::WithParamInterface<PaidCase> {};

TEST_P(PaidDownloadTest, TicketCheckPaymentBalancesAndLogLines) {
    const PaidCase c = GetParam();
    const std::string name = std::string(c.name) + ".avi";
    MakeMarkedSparse(movies / name, c.size);
    if (c.partial > 0)
        CopyPrefix(movies / name, downloads / ("_velodar_" + name), c.partial);

    Download(name, c.size);
    const auto item = WaitEnd(name);
    ASSERT_EQ(item.state, TRANSFER_DONE) << item.statusText;
    EXPECT_TRUE(SameBytes(downloads / name, movies / name));
    EXPECT_FALSE(fs::exists(downloads / ("_velodar_" + name)));
    EXPECT_EQ(RowCount(), 0);

    const auto tickets = service.Tickets().All();
    if (c.points == 0) {
        // No ticket asked for, no check, no payment: nothing moves.
        EXPECT_TRUE(tickets.empty());
        EXPECT_TRUE(service.Auth().Connections().empty());
        EXPECT_TRUE(service.Cash().Received(kCashPointCheck).empty());
        ASSERT_TRUE(WaitFor([&] { return sink.HasLog(LOG_INFO, "10MB미만의 파일이나"); }));
        EXPECT_TRUE(service.Cash().Received(kCashPayment).empty());
        EXPECT_EQ(Balance("alice"), 1000);
        EXPECT_EQ(Balance("owner"), 100);
        EXPECT_FALSE(sink.HasLog(LOG_PAYMENT, "포인트를"));
        EXPECT_EQ(sink.jobsDone.load(), 0);
        return;
    }
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].payer, "alice");
    EXPECT_EQ(tickets[0].payee, "owner");
    EXPECT_EQ(tickets[0].points, c.points);
    EXPECT_EQ(tickets[0].checks, 1);
    ASSERT_TRUE(WaitFor([&] { return service.Tickets().All()[0].paid; }));
    EXPECT_EQ(Balance("alice"), 1000 - static_cast<std::int64_t>(c.points));
    EXPECT_EQ(Balance("owner"), 100 + static_cast<std::int64_t>(c.points));
    const std::string points = std::to_string(c.points);
    ASSERT_TRUE(WaitFor([&] {
        return sink.HasLog(LOG_PAYMENT, "\"owner\"에게 " + points + "포인트를 지불했습니다.(download : " + name + ")");
    }));
    ASSERT_TRUE(WaitFor([&] { return sink.HasLog(LOG_PAYMENT, "\"alice\"(으)로 부터 " + points + "포인트를 받았습니다."); }));
    // After paying, the downloader asks the cash server for its balance.
    EXPECT_TRUE(WaitFor([&] { return !service.Cash().Received(kCashBalance).empty(); }));
    EXPECT_TRUE(WaitFor([&] { return sink.jobsDone.load() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaidDownloadTest,
                         ::testing::Values(PaidCase{"exact10MiB", 10485760, 0, 0},
                                           PaidCase{"whole20MiB", 20 * kMiB, 0, 160},
                                           PaidCase{"resumed20MiB", 20 * kMiB, 15 * kMiB, 40},
                                           PaidCase{"justOver", 10485761, 0, 80}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PaidTransferTest, TooFewPointsIsRefusedByTheTicketAndNothingIsFetched) {
    ASSERT_TRUE(service.Users().SetBalance("alice", 100)); // 160 needed
    MakeMarkedSparse(movies / "big.avi", 20 * kMiB);
    Download("big.avi", 20 * kMiB);
    const auto item = WaitEnd("big.avi");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "포인트가 모자랍니다.");
    EXPECT_TRUE(service.Tickets().All().empty());
    EXPECT_TRUE(service.Cash().Received(kCashPointCheck).empty());
    EXPECT_EQ(Balance("alice"), 100);
    EXPECT_EQ(Balance("owner"), 100);
    EXPECT_TRUE(sink.HasLog(LOG_INFO, "포인트가 모자랍니다."));
    EXPECT_FALSE(fs::exists(downloads / "big.avi"));
    EXPECT_EQ(RowCount("State=4"), 1);
}

TEST_F(PaidTransferTest, FailedPointCheckRefusesTheDownloadWithoutPayment) {
    service.Cash().ForceStatus(kCashPointCheck, -1);
    MakeMarkedSparse(movies / "big.avi", 20 * kMiB);
    Download("big.avi", 20 * kMiB);
    const auto item = WaitEnd("big.avi");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_EQ(item.statusText, "결제 받지 못했습니다.");
    ASSERT_EQ(service.Tickets().All().size(), 1u);
    EXPECT_FALSE(service.Tickets().All()[0].paid);
    EXPECT_TRUE(WaitFor([&] {
        return sink.HasLog(LOG_PAYMENT, "상대방의 포인트 정보가 틀렸습니다.(상대방이 비정상적인 사용자일수 있습니다)");
    }));
    EXPECT_TRUE(service.Cash().Received(kCashPayment).empty());
    EXPECT_EQ(Balance("alice"), 1000);
    EXPECT_EQ(Balance("owner"), 100);
    EXPECT_FALSE(sink.HasLog(LOG_PAYMENT, "지불했습니다"));
    EXPECT_FALSE(fs::exists(downloads / "big.avi"));
}

// A file over 10 MiB with less than one whole MiB left costs nothing: the
// downloader asks for no ticket, and the serving side's check of the empty
// ticket must not stop the last piece of a resumed download.
TEST_F(PaidTransferTest, LastPartOfALargeFileIsFreeAndCompletes) {
    const std::string name = "tail.avi";
    const std::int64_t size = 11 * kMiB;
    MakeMarkedSparse(movies / name, size);
    CopyPrefix(movies / name, downloads / ("_velodar_" + name), size - 500000);

    Download(name, size);
    const auto item = WaitEnd(name);
    ASSERT_EQ(item.state, TRANSFER_DONE) << item.statusText;
    EXPECT_TRUE(SameBytes(downloads / name, movies / name));
    EXPECT_TRUE(service.Tickets().All().empty());
    EXPECT_TRUE(service.Auth().Connections().empty());
    EXPECT_EQ(Balance("alice"), 1000);
    EXPECT_EQ(Balance("owner"), 100);
}

// The served entry of that name, copied under the list's lock, when one
// satisfies the test.
std::optional<CServedTransfer> ServedEntry(const std::string& name,
                                           const std::function<bool(const CServedTransfer&)>& test) {
    CServedTransferList::CLock lock(g_ServedTransferList);
    for (std::size_t i = 0; i < g_ServedTransferList.Count(); ++i)
        if (const CServedTransfer* e = g_ServedTransferList.At(i); e->name == name && test(*e))
            return *e;
    return std::nullopt;
}

// A paid download the owner stops from the server-operation page: the
// stream ends at once, and the owner still collects the payment for the
// whole MiB sent, logged and in the own balance, though the cash server
// takes a moment to answer.
TEST_F(PaidTransferTest, AStopFromTheServerPageStillCollectsThePaymentForWhatWasSent) {
    g_nLimitSpeed = 10; // under 1 MiB/s: time to stop in the middle
    service.Cash().Faults().DelayAnswer(kCashPayment, 300);
    const std::string name = "stopped.avi";
    const std::int64_t size = 60 * kMiB;
    MakeMarkedSparse(movies / name, size);
    Download(name, size);
    std::optional<CServedTransfer> running;
    ASSERT_TRUE(WaitFor([&] {
        running = ServedEntry(name, [](const CServedTransfer& e) {
            return e.state == TRANSFER_ACTIVE && e.bytesThisSession > 2 * kMiB;
        });
        return running.has_value();
    }, 30000));
    ASSERT_EQ(StopServedTransfer(g_ServedTransferList, ServedTransferKeyOf(*running), g_pPeerListener),
              EServedCommand::Done);
    std::optional<CServedTransfer> stopped;
    ASSERT_TRUE(WaitFor([&] {
        stopped = ServedEntry(name, [](const CServedTransfer& e) { return e.state == TRANSFER_FAILED; });
        return stopped.has_value();
    }, 10000));
    ASSERT_LT(stopped->bytesThisSession, size / 2) << "the stop did not end the stream";
    const auto points = static_cast<std::uint32_t>(stopped->bytesThisSession / kMiB) * 8;
    ASSERT_GT(points, 0u);
    ASSERT_TRUE(WaitFor([&] {
        return sink.HasLog(LOG_PAYMENT, "\"alice\"(으)로 부터 " + std::to_string(points) + "포인트를 받았습니다.");
    }, 10000));
    EXPECT_FALSE(sink.HasLog(LOG_PAYMENT, "결제 요청후 캐쉬 서버에서 응답이 없습니다."));
    const auto tickets = service.Tickets().All();
    ASSERT_FALSE(tickets.empty());
    EXPECT_TRUE(tickets[0].paid);
    // The owner's own balance is the one the payment's answer carried.
    EXPECT_EQ(g_PointAccount.Balance(), 100 + static_cast<std::int64_t>(points));
}

// Descriptors this process holds open now.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A peer whose file information announces more than the user queued: the
// price comes from the queued size, so a lying peer gets no ticket; a file
// that grew within what it costs is fetched.
struct AnnouncedCase {
    const char* name;
    std::int64_t queued;
    std::int64_t announced;
    bool fetched;
};

class AnnouncedSizeTest : public PaidTransferTest, public ::testing::WithParamInterface<AnnouncedCase> {};

TEST_P(AnnouncedSizeTest, NoTicketAboveTheQueuedSizesPrice) {
    const AnnouncedCase c = GetParam();
    FakePeerScript script;
    script.fileBytes = std::string(static_cast<std::size_t>(std::min<std::int64_t>(c.announced, 40000)), 'v');
    script.announcedSize = c.announced;
    FakePeerServer peer(script);
    const std::string name = std::string(c.name) + ".bin";
    g_TransferManager.RequestDownload("owner", "\\Movies", name, c.queued, peer.Address(), peer.Port());
    const auto item = WaitEnd(name);
    EXPECT_TRUE(service.Tickets().All().empty());
    EXPECT_TRUE(service.Auth().Connections().empty());
    EXPECT_EQ(Balance("alice"), 1000);
    if (c.fetched) {
        EXPECT_EQ(item.state, TRANSFER_DONE) << item.statusText;
        return;
    }
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_FALSE(item.statusText.empty());
    // The list shows the new size; the log line names both.
    EXPECT_EQ(item.size, c.announced);
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, std::to_string(c.announced)));
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "(" + std::to_string(c.queued) + " bytes)"));
    EXPECT_TRUE(peer.Log().tickets.empty()) << "no download request was sent";
    EXPECT_EQ(RowCount("State=4"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnnouncedSizeTest,
                         ::testing::Values(AnnouncedCase{"liar", 5, std::int64_t{1} << 40, false},
                                           AnnouncedCase{"grewPaid", 5, 20 * kMiB, false},
                                           AnnouncedCase{"grewFree", 20000, 30000, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A peer that answers one file-information request many times: the first
// answer is handled (one ticket), the second ends the job, and no
// descriptor is left behind.
TEST_F(PaidTransferTest, RepeatedFileInformationGetsOneTicketAndLeaksNothing) {
    FakePeerScript script;
    script.announcedSize = 20 * kMiB;
    script.fileBytes = "x";
    script.fileInfoRepeats = 50;
    FakePeerServer peer(script);
    const int before = OpenDescriptors();
    g_TransferManager.RequestDownload("owner", "\\Movies", "twice.avi", 20 * kMiB, peer.Address(), peer.Port());
    const auto item = WaitEnd("twice.avi");
    EXPECT_EQ(item.state, TRANSFER_FAILED);
    EXPECT_LE(service.Tickets().All().size(), 1u);
    EXPECT_EQ(service.Auth().Connections().size(), 1u);
    EXPECT_LE(peer.Log().tickets.size(), 1u);
    // The worker's sockets and the partial file are all closed again.
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= before; }, 20000))
        << OpenDescriptors() << " open, " << before << " before";
}

// The download folder on a tmpfs of its own, so a full disk is real.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const char* size) : m_at(at) {
        m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    bool Grow(const char* size) {
        return ::mount("tmpfs", m_at.c_str(), "tmpfs", MS_REMOUNT, (std::string("size=") + size).c_str()) == 0;
    }

private:
    fs::path m_at;
    bool m_mounted = false;
};

// A disk that fills during a paid download: the partial file holds exactly
// the counted bytes, and once there is room again the resend resumes there
// and pays only for the rest.
TEST_F(PaidTransferTest, ResendAfterAFullDiskResumesAndPaysOnlyTheRest) {
    SmallDisk disk(downloads, "12292k"); // not a whole number of pieces
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs the right to mount): the full disk is not simulated";
    const std::string name = "full.avi";
    const std::int64_t size = 20 * kMiB;
    MakeMarkedSparse(movies / name, size);

    Download(name, size);
    auto item = WaitEnd(name);
    ASSERT_EQ(item.state, TRANSFER_FAILED);
    const fs::path partial = downloads / ("_velodar_" + name);
    const auto counted = static_cast<std::uintmax_t>(item.bytes);
    ASSERT_GT(counted, 0u);
    EXPECT_EQ(fs::file_size(partial), counted) << "the file holds what was counted, no more";
    ASSERT_TRUE(WaitFor([&] { return service.Tickets().All().size() == 1 && service.Tickets().All()[0].paid; }));

    ASSERT_TRUE(disk.Grow("64m"));
    // The user's resend of the failed item, which finds the peer in the list.
    CServerList list;
    g_pServerList = &list;
    struct Reset {
        ~Reset() { g_pServerList = nullptr; }
    } reset;
    CServerRecord record{};
    ASSERT_GT(PutFixedField(record.userId, sizeof record.userId, "owner"), 0);
    record.address = htonl(INADDR_LOOPBACK);
    record.tcpPort = port;
    ASSERT_TRUE(list.Add(&record));
    ASSERT_TRUE(g_TransferManager.ResendItem("owner", name));
    item = WaitEnd(name);
    ASSERT_EQ(item.state, TRANSFER_DONE) << item.statusText;
    EXPECT_TRUE(SameBytes(downloads / name, movies / name));
    const auto tickets = service.Tickets().All();
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(tickets[0].points, 160u);
    EXPECT_EQ(tickets[1].points, CPointAccount::CostOf(size, size - static_cast<std::int64_t>(counted)));
    EXPECT_LT(tickets[1].points, 160u);
}

} // namespace
} // namespace velodar::test
