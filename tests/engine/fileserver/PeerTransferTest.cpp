/*
 * Tests the peer file server over real sockets. Each test connects with CTestPeer, sends a hello
 * and then file-info, download, upload or browse requests, and checks the answer codes, the
 * streamed bytes and the entries the server leaves in the served-transfer list. TransferTest
 * records log lines through an event sink, empties the completed-transfer database and plants
 * symlinks that lead out of the share. PaidTransferTest adds a test cash service with a logged-in
 * owner so ticketed downloads are checked and paid, and UploadTest grants uploads to everyone.
 * Globals such as g_nLimitSpeed, g_Timing and g_nContinueServerRecv are set before the server is
 * contacted.
 */
#include "FileServerFixture.h"

#include "engine/core/EventSink.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/session/CashSession.h"
#include "engine/session/PointAccount.h"
#include "engine/session/TransferIdMap.h"
#include "engine/update/Sha256.h"
#include "service/TestService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <random>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::CTestPeer;
using test::FileServerTest;
using test::ReadFile;
using test::WaitFor;
using test::WriteFile;

// Two to the twentieth bytes. For example, 8 * kMiB is 8388608 bytes.
constexpr std::int64_t kMiB = 1048576;

// Builds repeatable content: the same seed always gives the same string, so a test can compare
// received bytes against a second call or the kept string. Each byte is the low 8 bits of one
// Mersenne Twister draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Creates or empties the file and then extends it with ftruncate, so it reads as zeros without any
// data being written. This lets tests serve files from 8 MiB up to just over 4 GiB cheaply.
void MakeSparse(const fs::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Server threads call AddLog while the test thread calls Has, so both take the mutex around the
// shared line list.
class CLogSink : public IEventSink {
public:
    void AddLog(const std::string& text, int kind) override {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(kind, text);
    }
    // An empty part matches every line, so Has(kind, "") asks whether any line of that kind was
    // logged at all.
    bool Has(int kind, const std::string& part) {
        std::lock_guard lock(m_mutex);
        for (const auto& [k, t] : m_lines)
            if (k == kind && t.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

// Filled by Download. A status of -1 with closed set means the server hung up before answering; a
// status of -1 alone means no parseable download answer came.
struct CDownloadResult {
    int status = -1;        // the answer's status, -1 when none came
    std::string bytes;      // the stream after status 0, up to the close
    bool closed = false;    // the server ended the session
};

class TransferTest : public FileServerTest {
protected:
    // The sink is registered before any request so server log lines reach it. The database is
    // opened and cleared so row counts start at zero in every test. An "outside" folder with
    // secret.txt under the shares root, and two symlinks inside the music folder (one to that
    // folder, one to the file), give the path tests something outside the share to aim at.
    void SetUp() override {
        FileServerTest::SetUp();
        SetEventSink(&sink);
        ASSERT_TRUE(g_CompleteListDB.Open((home / CCompleteListDB::kFileName).string()));
        ASSERT_TRUE(g_CompleteListDB.Clear());
        fs::create_directories(shares.Path() / "outside");
        WriteFile(shares.Path() / "outside" / "secret.txt", "secret");
        fs::create_symlink(shares.Path() / "outside", music / "outLink");
        fs::create_symlink(shares.Path() / "outside" / "secret.txt", music / "secretLink.txt");
    }
    // The sink is detached only after the base teardown, so lines logged while the server stops
    // still go to this fixture's sink, which is still alive.
    void TearDown() override {
        FileServerTest::TearDown();
        DestroyCashSession();
        SetEventSink(nullptr);
        g_CompleteListDB.Close();
    }

    // A download session: hello, the request, the answer and the stream.
    CDownloadResult Download(const std::string& path, std::uint64_t offset, std::uint64_t ticket = 0,
                             std::uint32_t value = 0, std::size_t stopAfter = SIZE_MAX) {
        // Returns early with status -1 when the hello, the send or the parse fails. After the
        // answer, it reads raw socket bytes rather than framed messages until the server closes or
        // at least stopAfter bytes are held. A single 64 KiB read can overshoot stopAfter: with
        // stopAfter 200000 the loop stops after the read that first brings the total to 200000 or
        // more.
        CDownloadResult r;
        CTestPeer peer(port);
        if (peer.Hello("alice", PEER_SESSION_DOWNLOAD) != PEER_OK)
            return r;
        CPeerDownloadRequest request;
        request.ticket = ticket;
        request.ticketValue = value;
        request.offset = offset;
        request.path = path;
        if (!peer.Send(BuildDownloadRequest(request)))
            return r;
        auto answer = peer.Recv();
        std::uint8_t status = 0;
        if (!answer) {
            r.closed = true;
            return r;
        }
        // A message of another code, or a payload that is not a single status, leaves status at -1
        // and closed false.
        if (answer->code != PEER_DOWNLOAD_ANSWER || !ParseStatusOnly(answer->payload, &status))
            return r;
        r.status = status;
        char buf[65536];
        while (r.bytes.size() < stopAfter) {
            const int n = peer.Socket().Recv(buf, sizeof buf);
            // Both an orderly close (0) and a socket error (negative) count as the server ending
            // the session.
            if (n <= 0) {
                r.closed = true;
                break;
            }
            r.bytes.append(buf, static_cast<std::size_t>(n));
        }
        return r;
    }

    // Looks the entry up under the list lock and returns a copy, so callers can read it after the
    // lock is gone. The user is fixed to the test user and the fourth Find argument to 0.
    std::optional<CServedTransfer> Served(const std::string& name, std::int64_t size, std::uint32_t direction) {
        CServedTransferList::CLock lock(g_ServedTransferList);
        CServedTransfer* e = g_ServedTransferList.Find("alice", name, size, 0, direction);
        if (e == nullptr)
            return std::nullopt;
        return *e;
    }

    // Polls with a fresh copy on every try. It is false only when WaitFor's bound passes without
    // an entry in that state.
    bool ServedState(const std::string& name, std::int64_t size, std::uint32_t direction, std::uint8_t state) {
        return WaitFor([&] {
            auto e = Served(name, size, direction);
            return e && e->state == state;
        });
    }

    CLogSink sink;
};

// With g_nTransCompleteSave set, each finished send is expected to leave one database row. Offsets
// 0, 40000 and 100000 of a 100000-byte file give 100000, 60000 and 0 bytes.
TEST_F(TransferTest, DownloadsWholeResumedAtTheEndAndBeyond) {
    g_nTransCompleteSave = 1;
    const std::string content = RandomBytes(100000, 1);
    WriteFile(music / "song.mp3", content);
    struct Case {
        std::uint64_t offset;
        int status;
        std::size_t bytes;
    };
    // An offset exactly at the end still answers PEER_OK and ends TRANSFER_DONE with no bytes,
    // unlike the offsets past the end in the next test.
    for (const Case c : {Case{0, PEER_OK, 100000}, Case{40000, PEER_OK, 60000}, Case{100000, PEER_OK, 0}}) {
        const CDownloadResult r = Download("\\Music\\song.mp3", c.offset);
        EXPECT_EQ(r.status, c.status) << c.offset;
        EXPECT_TRUE(r.closed) << c.offset;
        ASSERT_EQ(r.bytes.size(), c.bytes) << c.offset;
        // The min keeps substr within the string; for offset 40000 it compares
        // content[40000..100000).
        EXPECT_EQ(r.bytes, content.substr(std::min<std::size_t>(c.offset, content.size()), c.bytes));
        if (c.status == PEER_OK) {
            EXPECT_TRUE(ServedState("song.mp3", 100000, SERVED_SEND, TRANSFER_DONE)) << c.offset;
            // bytesBefore holds the offset the send resumed from, so 40000 for the second case.
            EXPECT_EQ(Served("song.mp3", 100000, SERVED_SEND)->bytesBefore, static_cast<std::int64_t>(c.offset));
        }
    }
    std::vector<CCompleteRecord> rows;
    // Three rows, the zero-byte download at the end included. Rows are written after the stream
    // closes, so they are polled.
    ASSERT_TRUE(WaitFor([&] { return g_CompleteListDB.ReadAll(&rows) && rows.size() == 3; }));
    EXPECT_EQ(rows[0].op, "UP");
    EXPECT_EQ(rows[0].userId, "alice");
    EXPECT_EQ(rows[0].fileName, "song.mp3");
    EXPECT_EQ(rows[0].fileSize, "100000");
    // The empty part matches any payment line, so no payment was logged at all.
    EXPECT_FALSE(sink.Has(LOG_PAYMENT, "")); // a small file costs nothing
}

// Offsets past the end, up to the largest 64-bit value, are answered PEER_OK but send nothing,
// close the session, and leave a failed entry with zero bytes this session.
TEST_F(TransferTest, AnOffsetBeyondTheEndAnswersZeroSendsNothingAndFails) {
    const std::string content = RandomBytes(5000, 3);
    WriteFile(music / "short.bin", content);
    for (const std::uint64_t offset : {std::uint64_t{5001}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        const CDownloadResult r = Download("\\Music\\short.bin", offset);
        EXPECT_EQ(r.status, PEER_OK) << offset;
        EXPECT_TRUE(r.bytes.empty()) << offset;
        EXPECT_TRUE(r.closed) << offset;
        EXPECT_TRUE(ServedState("short.bin", 5000, SERVED_SEND, TRANSFER_FAILED)) << offset;
        EXPECT_EQ(Served("short.bin", 5000, SERVED_SEND)->bytesThisSession, 0) << offset;
    }
    // The refused reads leave the shared file unchanged.
    EXPECT_EQ(ReadFile(music / "short.bin"), content);
}

// One download session answers several file-info requests and a refused download, and is closed
// only by a request that belongs to another session type.
TEST_F(TransferTest, FileInfoAndRefusalsKeepTheDownloadSession) {
    WriteFile(music / "a.txt", "12345");
    Grant("Music", "alice", PERM_BROWSE | PERM_DOWNLOAD | PERM_ADULT);
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
    struct Case {
        const char* path;
        std::uint8_t status;
        std::size_t bytes;
    };
    // Both a missing name and the share folder itself are PEER_NO_FILE; an unknown share is
    // PEER_BAD_PATH.
    for (const Case c : {Case{"\\Music\\a.txt", PEER_OK, 13}, Case{"\\Music\\missing", PEER_NO_FILE, 1},
                         Case{"\\Music", PEER_NO_FILE, 1}, Case{"\\Nowhere\\a.txt", PEER_BAD_PATH, 1}}) {
        ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_FILE_INFO_REQUEST, c.path)));
        auto m = peer.Recv();
        ASSERT_TRUE(m) << c.path;
        // A found file gives a 13-byte payload, and every refusal a single status byte;
        // ParseFileInfo accepts both.
        EXPECT_EQ(m->payload.size(), c.bytes) << c.path;
        CPeerFileInfo info;
        ASSERT_TRUE(ParseFileInfo(m->payload, &info));
        EXPECT_EQ(info.status, c.status) << c.path;
        if (c.status == PEER_OK) {
            EXPECT_EQ(info.size, 5u);
            // The permissions value the answer carries for the grant above.
            EXPECT_EQ(info.permissions, 11u);
        }
    }
    // Refusals before the file is open keep the session.
    CPeerDownloadRequest request;
    // A default request has ticket, value and offset 0. A missing file is refused with the one
    // byte PEER_NO_FILE before any file is opened, and the session stays up.
    request.path = "\\Music\\missing";
    ASSERT_TRUE(peer.Send(BuildDownloadRequest(request)));
    auto m = peer.Recv();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, std::vector<std::uint8_t>{PEER_NO_FILE});
    // Uploads belong to upload sessions only.
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_UPLOAD_REQUEST, "\\Music\\a.txt")));
    // The session survived every refusal above, so this close comes from sending an upload request
    // in a download session.
    EXPECT_TRUE(peer.ClosedByServer());
}

TEST_F(TransferTest, APeerThatLeavesMidStreamLeavesAFailedEntryAndNoLogRow) {
    g_nTransCompleteSave = 1;
    // A low speed limit keeps the 8 MiB send running long after Download has taken its 200000
    // bytes and dropped the peer.
    g_nLimitSpeed = 1;
    MakeSparse(music / "big.bin", 8 * kMiB);
    const CDownloadResult r = Download("\\Music\\big.bin", 0, 0, 0, 200000);
    EXPECT_EQ(r.status, PEER_OK);
    EXPECT_TRUE(ServedState("big.bin", 8 * kMiB, SERVED_SEND, TRANSFER_FAILED));
    // The entry fails partway through: fewer bytes than the file sent, and no completed row
    // written even though saving is on.
    EXPECT_LT(Served("big.bin", 8 * kMiB, SERVED_SEND)->bytesThisSession, 8 * kMiB);
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(g_CompleteListDB.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(PoolEmpty());
}

// Stopping the accept thread while a send is active is expected to end it failed, clear the
// entry's session pointer and bring the outgoing transfer count back to zero.
TEST_F(TransferTest, StopWithDownloadsInFlightEndsThemFailed) {
    g_nLimitSpeed = 10;
    MakeSparse(music / "slow.bin", 8 * kMiB);
    CTestPeer a(port);
    ASSERT_EQ(a.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
    CPeerDownloadRequest request;
    request.path = "\\Music\\slow.bin";
    ASSERT_TRUE(a.Send(BuildDownloadRequest(request)));
    // Consumes the download answer, so the stream has begun before the state is checked.
    ASSERT_TRUE(a.Recv());
    ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
    auto e = Served("slow.bin", 8 * kMiB, SERVED_SEND);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->state, TRANSFER_FAILED);
    EXPECT_EQ(e->session, nullptr);
    EXPECT_EQ(g_nTransfersOut.load(), 0);
}

// A visitor's download held running by the speed limit, as the
// server-operation page sees it.
class CSlowDownload {
public:
    // Started is true only when the hello is accepted, the request is sent and some answer
    // arrives; the answer's status is not checked. The && chain stops at the first step that
    // fails.
    CSlowDownload(std::uint16_t port, const std::string& path) : m_peer(port) {
        CPeerDownloadRequest request;
        request.path = path;
        m_started = m_peer.Hello("alice", PEER_SESSION_DOWNLOAD) == PEER_OK &&
            m_peer.Send(BuildDownloadRequest(request)) && m_peer.Recv().has_value();
    }
    bool Started() const { return m_started; }
    // Reads the stream until the server closes it; false when it is still
    // open after the bound.
    bool EndsWithin(std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        char buf[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits in 100 ms steps so the deadline is rechecked even while the server sends
            // nothing. A result of 0 is taken as nothing readable yet.
            if (m_peer.Socket().WaitReadableMs(100) == 0)
                continue;
            // Data is read and discarded so the server's sends can go on; a return of 0 or less
            // means the server closed the stream.
            if (m_peer.Socket().Recv(buf, sizeof buf) <= 0)
                return true;
        }
        return false;
    }

private:
    CTestPeer m_peer;
    bool m_started = false;
};

// Counts the stops asked of it: a pointer that is no session of the server.
class CForeignSession : public IPeerSessionControl {
public:
    // The count is read from the test thread while the server might call StopSession from its own,
    // hence the atomic.
    void StopSession() override { ++stops; }
    std::atomic<int> stops{0};
};

// The listener is asked to close a session through a pointer taken from a copy of the served
// entry, read after the list lock was released.
TEST_F(TransferTest, StopThroughACopiedServedEntryEndsTheRunningDownload) {
    g_nLimitSpeed = 10;
    MakeSparse(music / "slow.bin", 8 * kMiB);
    CSlowDownload download(port, "\\Music\\slow.bin");
    ASSERT_TRUE(download.Started());
    ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
    // The page works on a copy taken under the lock, used after it is gone.
    const std::optional<CServedTransfer> copy = Served("slow.bin", 8 * kMiB, SERVED_SEND);
    // A null session pointer would mean the entry is no longer tied to a running session, so there
    // would be nothing to close.
    ASSERT_TRUE(copy && copy->session != nullptr);

    // Only the pointer is handed over; the stale-pointer test below checks that the listener, not
    // the caller, decides whether it still names one of the pool's sessions.
    g_pPeerListener->QueueSessionClose(copy->session);
    EXPECT_TRUE(download.EndsWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_FAILED));
    EXPECT_TRUE(PoolEmpty());
    // After the close the entry keeps its failed state but no longer points at a session.
    EXPECT_EQ(Served("slow.bin", 8 * kMiB, SERVED_SEND)->session, nullptr);
    EXPECT_EQ(g_nTransfersOut.load(), 0);
}

// A queued close wakes the quiet accept thread: the download ends and its
// session is reaped long before a pass period would have come round.
TEST_F(TransferTest, AQueuedCloseIsWorkedWithoutWaitingAPass) {
    // A ten-minute poll period, far beyond the 10 s bound below, so a close handled within the
    // bound shows the queue woke the accept thread.
    g_Timing.peerAcceptPollMs = 600000;
    {
        // The block drops the peer on exit, and PoolEmpty then confirms its session was reaped
        // before the slow download starts.
        CTestPeer first(port); // ends the pass that waits with the fixture's period
        ASSERT_EQ(first.Hello("first", PEER_SESSION_BROWSE), PEER_OK);
    }
    ASSERT_TRUE(PoolEmpty());
    g_nLimitSpeed = 10;
    MakeSparse(music / "slow.bin", 8 * kMiB);
    CSlowDownload download(port, "\\Music\\slow.bin");
    ASSERT_TRUE(download.Started());
    ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
    const std::optional<CServedTransfer> copy = Served("slow.bin", 8 * kMiB, SERVED_SEND);
    ASSERT_TRUE(copy && copy->session != nullptr);
    g_pPeerListener->QueueSessionClose(copy->session);
    EXPECT_TRUE(download.EndsWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_FAILED));
    EXPECT_TRUE(PoolEmpty());
    EXPECT_EQ(g_nTransfersOut.load(), 0);
}

TEST_F(TransferTest, StalePointersInTheCloseQueueAreHarmless) {
    g_nLimitSpeed = 10;
    MakeSparse(music / "slow.bin", 8 * kMiB);
    MakeSparse(music / "other.bin", 4 * kMiB);
    // The first slot is held by a download that runs on; the second by one
    // that ends and is reaped while the page still holds its copy.
    CSlowDownload running(port, "\\Music\\slow.bin");
    // This download keeps the first slot busy for the whole test.
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
    std::optional<CServedTransfer> stale;
    {
        // The inner block drops this visitor at its close, so its session ends while the test
        // still holds the copy taken below.
        CSlowDownload ending(port, "\\Music\\other.bin");
        ASSERT_TRUE(ending.Started());
        ASSERT_TRUE(ServedState("other.bin", 4 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
        stale = Served("other.bin", 4 * kMiB, SERVED_SEND);
        ASSERT_TRUE(stale && stale->session != nullptr);
    } // the visitor leaves
    // The visitor's leaving ends its entry failed.
    ASSERT_TRUE(ServedState("other.bin", 4 * kMiB, SERVED_SEND, TRANSFER_FAILED));
    // An in-use count of 1 shows the leaving visitor's slot has been released, so the copied
    // pointer now names a free slot. The count is read under the pool lock.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard lock(g_pPeerListener->PoolLock());
        return g_pPeerListener->InUseCount() == 1;
    }));

    CForeignSession foreign;
    // Three closes that must change nothing: a released slot, an object that was never a session
    // of the pool, and null.
    g_pPeerListener->QueueSessionClose(stale->session);
    g_pPeerListener->QueueSessionClose(&foreign);
    g_pPeerListener->QueueSessionClose(nullptr);
    // The queue is worked in order: once the running download is stopped,
    // everything queued before it has been dealt with.
    const std::optional<CServedTransfer> live = Served("slow.bin", 8 * kMiB, SERVED_SEND);
    ASSERT_TRUE(live && live->session != nullptr);
    // Queued last; the queue is worked in order, so this download's end shows the three earlier
    // requests were handled.
    g_pPeerListener->QueueSessionClose(live->session);
    EXPECT_TRUE(running.EndsWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(PoolEmpty());
    // The foreign object's counter stays zero, so its StopSession was never called.
    EXPECT_EQ(foreign.stops.load(), 0) << "a pointer that is no session of the pool is never called";

    // The server serves on as before.
    WriteFile(music / "small.txt", "small");
    // A normal download after the stale requests shows the listener kept serving.
    const CDownloadResult r = Download("\\Music\\small.txt", 0);
    EXPECT_EQ(r.status, PEER_OK);
    EXPECT_EQ(r.bytes, "small");
}

// A close still queued when its session is released goes with it: the
// slot's next visitor is never stopped in its place.
TEST_F(TransferTest, AQueuedCloseGoesWithItsReleasedSession) {
    // Whichever releases the session first, the accept thread after the
    // first request or the stop of the server, the requests left in the
    // queue go with it.
    g_Timing.peerAcceptPollMs = 60000;
    // A one-minute poll period, so leftover requests would only be reached by later passes, which
    // the downloads below set off.
    g_nLimitSpeed = 10;
    MakeSparse(music / "slow.bin", 8 * kMiB);
    IPeerSessionControl* first = nullptr;
    {
        CSlowDownload download(port, "\\Music\\slow.bin");
        ASSERT_TRUE(download.Started());
        ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
        // The session pointer is kept so the test can later see whether the same slot is reused.
        first = Served("slow.bin", 8 * kMiB, SERVED_SEND)->session;
        ASSERT_NE(first, nullptr);
        // Asked three times; the stop of the server works on one of them
        // and releases the session.
        for (int i = 0; i < 3; ++i)
            g_pPeerListener->QueueSessionClose(first);
        // The stop works on one of the three queued closes and releases the session; the other two
        // must go with it.
        ASSERT_EQ(g_pPeerListener->StopAcceptThread(), 0);
    }
    // Restarts the server with a fresh accept thread, since the stop above ended the old one.
    StartServer(6, 6);

    // The same slot serves the next visitor, who must keep running after
    // the passes that would have worked on the leftover requests.
    CSlowDownload next(port, "\\Music\\slow.bin");
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(ServedState("slow.bin", 8 * kMiB, SERVED_SEND, TRANSFER_ACTIVE));
    // A precondition rather than a result: if the slot were not reused, the leftover requests
    // could not hit the next visitor and the test would prove nothing.
    EXPECT_EQ(Served("slow.bin", 8 * kMiB, SERVED_SEND)->session, first) << "the test needs the slot reused";
    WriteFile(music / "small.txt", "small");
    // The small download's session drives one more accept pass, the one that would have worked on
    // any leftover close.
    const CDownloadResult r = Download("\\Music\\small.txt", 0); // one more pass
    EXPECT_EQ(r.status, PEER_OK);
    const auto entry = Served("slow.bin", 8 * kMiB, SERVED_SEND);
    ASSERT_TRUE(entry);
    // The reused slot's download still runs with the same session pointer, so no leftover close
    // reached it.
    EXPECT_EQ(entry->state, TRANSFER_ACTIVE);
    EXPECT_EQ(entry->session, first);
}

// The owner of this server logged in at the test service's cash server;
// alice downloads with a ticket issued for her.
class PaidTransferTest : public TransferTest {
protected:
    // The owner starts with 100 points and the test user with 1000. The cash session connects to
    // the test service on loopback and logs in as owner; the test waits up to 20000 ms for the
    // service to see that login. The 20 MiB sparse movie is the paid file.
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(service.Start());
        service.AddUser("owner", "pw", 100);
        service.AddUser("alice", "pw", 1000);
        ASSERT_EQ(CreateCashSession()->SetServer("127.0.0.1", service.Ports().cash), 0);
        ASSERT_EQ(g_pCashSession->StartThread("owner", "pw"), 0);
        ASSERT_TRUE(service.Cash().WaitForLogin("owner", 20000));
        MakeSparse(music / "movie.avi", 20 * kMiB);
    }
    void TearDown() override {
        // Teardown runs in reverse of the setup dependencies: listener, then the base teardown
        // that destroys the cash session, then the service itself.
        DestroyPeerListener(); // sessions end before the cash session goes
        TransferTest::TearDown();
        service.Stop();
    }

    testservice::TestService service;
};

// A 40-point ticket for a download from 15 MiB of a 20 MiB file: 5 MiB (5242880 bytes) are
// streamed.
TEST_F(PaidTransferTest, APaidFileIsCheckedSentAndPaid) {
    const auto ticket = service.Tickets().Issue("alice", "owner", 40);
    const CDownloadResult r = Download("\\Music\\movie.avi", 15 * kMiB, ticket.number, ticket.value);
    EXPECT_EQ(r.status, PEER_OK);
    EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(5 * kMiB));
    // The payment can land after the stream ends, so the log is polled for the line naming the
    // payer and the amount.
    ASSERT_TRUE(WaitFor([&] { return sink.Has(LOG_PAYMENT, "\"alice\"(으)로 부터 40포인트를 받았습니다."); }));
    auto t = service.Tickets().Find(ticket.number);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->checks, 1);
    EXPECT_TRUE(t->paid);
    // The ticket is checked once and paid: the owner goes from 100 to 140 and the test user from
    // 1000 to 960.
    EXPECT_EQ(g_PointAccount.Balance(), 140);
    EXPECT_EQ(*service.Users().Balance("alice"), 960);
}

// A download that starts at or past the end sends nothing, so the ticket is never checked or paid.
// That is why the same ticket can serve all three cases.
TEST_F(PaidTransferTest, AtOrPastTheEndNothingIsCheckedNorPaid) {
    const auto ticket = service.Tickets().Issue("alice", "owner", 160);
    struct Case {
        std::uint64_t offset;
        std::uint8_t state;
    };
    // Exactly at the end counts as done; one byte past it or further counts as failed.
    for (const Case c : {Case{20 * kMiB, TRANSFER_DONE}, Case{20 * kMiB + 1, TRANSFER_FAILED},
                         Case{40 * kMiB, TRANSFER_FAILED}}) {
        const CDownloadResult r = Download("\\Music\\movie.avi", c.offset, ticket.number, ticket.value);
        EXPECT_EQ(r.status, PEER_OK) << c.offset;
        EXPECT_TRUE(r.bytes.empty()) << c.offset;
        EXPECT_TRUE(ServedState("movie.avi", 20 * kMiB, SERVED_SEND, c.state)) << c.offset;
    }
    ASSERT_TRUE(PoolEmpty());
    auto t = service.Tickets().Find(ticket.number);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->checks, 0);
    EXPECT_FALSE(t->paid);
    EXPECT_FALSE(sink.Has(LOG_PAYMENT, ""));
    EXPECT_EQ(*service.Users().Balance("alice"), 1000);
}

TEST_F(PaidTransferTest, ARefusedCheckRefusesTheDownload) {
    const auto ticket = service.Tickets().Issue("alice", "owner", 160);
    // Makes the cash service answer the check with a forced status that the server must treat as a
    // refusal.
    service.Cash().ForceStatus(2001, -1);
    const CDownloadResult r = Download("\\Music\\movie.avi", 0, ticket.number, ticket.value);
    // The refusal comes as the download answer itself: no bytes follow, the session is closed, and
    // the payment log records the refusal.
    EXPECT_EQ(r.status, PEER_TICKET_REFUSED);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(sink.Has(LOG_PAYMENT, "상대방의 포인트 정보가 틀렸습니다."));
    EXPECT_FALSE(service.Tickets().Find(ticket.number)->paid);
}

TEST_F(PaidTransferTest, AnUnansweredCheckLetsTheDownloadRun) {
    // With the answer withheld, the server waits 200 ms for it and then lets the download run.
    g_Timing.peerCashAnswerMs = 200;
    service.Cash().Faults().WithholdAnswer(2003);
    const auto ticket = service.Tickets().Issue("alice", "owner", 160);
    const CDownloadResult r = Download("\\Music\\movie.avi", 0, ticket.number, ticket.value);
    EXPECT_EQ(r.status, PEER_OK);
    // The whole 20 MiB (20971520 bytes) are sent despite the unanswered check.
    EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(20 * kMiB));
    EXPECT_TRUE(sink.Has(LOG_PAYMENT, "상대방의 포인트 정보 요청에 응답이 없습니다"));
    // The ticket still ends up paid, after the stream, so it is polled.
    ASSERT_TRUE(WaitFor([&] { return service.Tickets().Find(ticket.number)->paid; }));
}

TEST_F(PaidTransferTest, ATicketPresentedTwiceAtOnceIsRefusedAndAStopWakesTheWait) {
    // A one-minute answer wait keeps the first download parked waiting for its check for the whole
    // test.
    g_Timing.peerCashAnswerMs = 60000;
    service.Cash().Faults().WithholdAnswer(2003);
    const auto ticket = service.Tickets().Issue("alice", "owner", 160);
    // Runs on another thread because this download blocks while its check waits for an answer.
    auto first = std::async(std::launch::async, [&] { return Download("\\Music\\movie.avi", 0, ticket.number, ticket.value); });
    // One registered wait shows the first download is parked before the same ticket is presented
    // again.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard lock(g_PointInfoWaits.Lock());
        return g_PointInfoWaits.Count() == 1;
    }));
    // The same ticket presented while its first check is still waiting is refused at once.
    const CDownloadResult second = Download("\\Music\\movie.avi", 0, ticket.number, ticket.value);
    EXPECT_EQ(second.status, PEER_TICKET_REFUSED);
    // Stopping the server wakes the first session out of its wait at once
    // (the bound here is far below the minute the wait would last).
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
    // Ten seconds, far below the one-minute wait, so a ready future shows the stop woke the wait.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const CDownloadResult r = first.get();
    // The woken download gets no OK and no bytes.
    EXPECT_NE(r.status, PEER_OK);
    EXPECT_TRUE(r.bytes.empty());
}

struct CUploadResult {
    // Status and present size from the upload request's answer; -1 when that step was not reached.
    int requestStatus = -1;
    std::uint64_t present = 0;
    // Status and write offset from the upload start's answer; the offset is where the server
    // begins writing.
    int startStatus = -1;
    std::uint64_t offset = 0;
};

class UploadTest : public TransferTest {
protected:
    // Upload request, upload start with the announced size and the bytes
    // from the offset the server gives (extra appended behind them).
    CUploadResult Upload(const std::string& path, const std::string& content, std::uint64_t announced,
                         const std::string& extra = "") {
        // Returns at the first failed step, leaving later fields at their defaults.
        CUploadResult r;
        CTestPeer peer(port);
        if (peer.Hello("alice", PEER_SESSION_UPLOAD) != PEER_OK)
            return r;
        CPeerOffsetAnswer a;
        if (!peer.Send(BuildPathRequest(PEER_UPLOAD_REQUEST, path)))
            return r;
        // The upload request's answer tells how much of the file is already there.
        auto m = peer.Recv();
        if (!m || !ParseOffsetAnswer(m->payload, &a))
            return r;
        r.requestStatus = a.status;
        r.present = a.offset;
        // The upload start announces the total size; the server answers with the offset the client
        // must send from.
        if (!peer.Send(BuildUploadStart(CPeerUploadStart{path, announced})))
            return r;
        m = peer.Recv();
        if (!m || !ParseOffsetAnswer(m->payload, &a))
            return r;
        r.startStatus = a.status;
        r.offset = a.offset;
        if (a.status == PEER_OK) {
            // Sends only the part past the offset, plus any extra. For example, offset 123456 of
            // 300000 bytes sends the last 176544 bytes.
            const std::string rest = content.substr(static_cast<std::size_t>(a.offset)) + extra;
            peer.Socket().SendAll(rest.data(), static_cast<int>(rest.size()));
            // Waits for the server to end the session, so the file is complete before the caller
            // checks it.
            peer.ClosedByServer();
        }
        return r;
    }

    void SetUp() override {
        TransferTest::SetUp();
        // Upload rights go to every user; individual tests narrow them with a per-user grant.
        Grant("Music", kAllUsers, PERM_BROWSE | PERM_DOWNLOAD | PERM_UPLOAD);
    }
};

TEST_F(UploadTest, ResumeAndOverwriteGiveTheSentFileWhole) {
    const std::string content = RandomBytes(300000, 2);
    struct Case {
        // 0 resumes from the existing prefix; 1 reports nothing present and rewrites from zero, as
        // the expected values below show.
        int continueServerRecv;
        std::size_t existing; // bytes of the content already there; SIZE_MAX none
        std::uint64_t offset;
    };
    // Cases: no file yet, the first 123456 bytes present, the whole file present (offset 300000,
    // nothing sent), and 123456 present with rewriting chosen.
    for (const Case c : {Case{0, SIZE_MAX, 0}, Case{0, 123456, 123456}, Case{0, 300000, 300000},
                         Case{1, 123456, 0}}) {
        g_nContinueServerRecv = c.continueServerRecv;
        const fs::path target = music / "up.bin";
        fs::remove(target);
        if (c.existing != SIZE_MAX)
            WriteFile(target, content.substr(0, c.existing));
        const CUploadResult r = Upload("\\Music\\up.bin", content, content.size());
        EXPECT_EQ(r.requestStatus, PEER_OK);
        // For case {1, 123456, 0} this gives 0; for {0, 123456, 123456} it gives 123456.
        EXPECT_EQ(r.present, c.continueServerRecv == 1 || c.existing == SIZE_MAX ? 0 : c.existing);
        EXPECT_EQ(r.startStatus, PEER_OK);
        EXPECT_EQ(r.offset, c.offset);
        // Each case, the whole-file one with nothing sent included, ends TRANSFER_DONE.
        ASSERT_TRUE(ServedState("up.bin", 300000, SERVED_RECEIVE, TRANSFER_DONE));
        // The hash of the file on disk must match the full content, whether it was resumed or
        // rewritten.
        EXPECT_EQ(Sha256FileHex(target.string()), Sha256Hex(content)) << c.continueServerRecv << " " << c.existing;
    }
    // Received files are never logged as completed downloads.
    std::vector<CCompleteRecord> rows;
    // Received files leave no completed-transfer rows even with saving left as it is.
    ASSERT_TRUE(g_CompleteListDB.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(UploadTest, ALongerFileIsRewrittenAndExtraBytesAreNeverWritten) {
    g_nContinueServerRecv = 0;
    WriteFile(music / "long.bin", std::string(5000, 'o'));
    const std::string content = RandomBytes(1000, 3);
    // A 5000-byte file with a 1000-byte announcement is not resumed: the start offset is 0, the
    // file is cut to the new 1000 bytes, and the 4000 extra bytes are not written.
    CUploadResult r = Upload("\\Music\\long.bin", content, 1000, std::string(4000, 'X'));
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(ReadFile(music / "long.bin"), content);
    // A new file gets exactly the announced 1000 bytes, even with a 70000-byte tail sent behind
    // them.
    r = Upload("\\Music\\fresh.bin", content, 1000, std::string(70000, 'X'));
    EXPECT_EQ(r.startStatus, PEER_OK);
    EXPECT_EQ(ReadFile(music / "fresh.bin"), content);
}

TEST_F(UploadTest, AFileOfFourGibibytesOrMoreIsAnnouncedWhole) {
    // 4294967306 bytes. The low 32 bits alone would read as 10, so a truncated offset would show
    // at once.
    const std::int64_t size = 4 * 1024 * kMiB + 10;
    MakeSparse(music / "huge.bin", size);
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_UPLOAD), PEER_OK);
    // The announced size is five bytes longer than the file on disk, so resuming needs exactly
    // five more bytes.
    ASSERT_TRUE(peer.Send(BuildUploadStart(CPeerUploadStart{"\\Music\\huge.bin", static_cast<std::uint64_t>(size) + 5})));
    auto m = peer.Recv();
    CPeerOffsetAnswer a;
    ASSERT_TRUE(m && ParseOffsetAnswer(m->payload, &a));
    EXPECT_EQ(a.status, PEER_OK);
    // The offset answered is the full 64-bit size of the existing file.
    EXPECT_EQ(a.offset, static_cast<std::uint64_t>(size)); // resumed, not cut to 32 bits
    // SendAll returns the count sent; all five bytes must go.
    ASSERT_TRUE(peer.Socket().SendAll("12345", 5) == 5);
    EXPECT_TRUE(peer.ClosedByServer());
    // The file grows by exactly the five bytes sent, to 4294967311 bytes.
    EXPECT_EQ(fs::file_size(music / "huge.bin"), static_cast<std::uintmax_t>(size + 5));
}

TEST_F(UploadTest, RefusalsAndABareFolder) {
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_UPLOAD), PEER_OK);
    // An upload request naming the bare share folder is answered OK with nothing present; the
    // refusal comes only at the start.
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_UPLOAD_REQUEST, "\\Music")));
    auto m = peer.Recv();
    CPeerOffsetAnswer a;
    ASSERT_TRUE(m && ParseOffsetAnswer(m->payload, &a));
    EXPECT_EQ(a.status, PEER_OK);
    EXPECT_EQ(a.offset, 0u);
    // Starting an upload to the folder itself is refused with PEER_CANNOT_WRITE, and the session
    // ends.
    ASSERT_TRUE(peer.Send(BuildUploadStart(CPeerUploadStart{"\\Music", 10})));
    m = peer.Recv();
    ASSERT_TRUE(m && ParseOffsetAnswer(m->payload, &a));
    EXPECT_EQ(a.status, PEER_CANNOT_WRITE);
    EXPECT_TRUE(peer.ClosedByServer());

    // A browse-only grant for this user, expected to take upload rights away from the everyone
    // grant of the fixture.
    Grant("Music", "alice", PERM_BROWSE);
    CTestPeer second(port);
    ASSERT_EQ(second.Hello("alice", PEER_SESSION_UPLOAD), PEER_OK);
    ASSERT_TRUE(second.Send(BuildPathRequest(PEER_UPLOAD_REQUEST, "\\Music\\x")));
    m = second.Recv();
    ASSERT_TRUE(m && ParseOffsetAnswer(m->payload, &a));
    // Without upload rights the request is refused, but the session stays up for the next send.
    EXPECT_EQ(a.status, PEER_NO_UPLOAD_RIGHT);
    // Downloads belong to download sessions only.
    CPeerDownloadRequest request;
    request.path = "\\Music\\x";
    // A download request in an upload session ends it.
    ASSERT_TRUE(second.Send(BuildDownloadRequest(request)));
    EXPECT_TRUE(second.ClosedByServer());
}

// A FIFO in a shared folder is a file that cannot be opened, for every
// request that names it; no session waits on it, so the server keeps
// answering and its stop ends within a bound.
TEST_F(UploadTest, AFifoIsRefusedByEveryRequestAndNeverHoldsASession) {
    const fs::path fifo = music / "pipe";
    // The FIFO sits inside the shared music folder, so every request type can name it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A session caught in open(2) on the FIFO wakes when its other end is
    // opened: the test uses that only to end its own threads if it fails.
    struct Stopper {
        fs::path fifo;
        // Destroys the listener on another thread and reports whether that finished within the
        // bound. Until it does finish, it keeps opening the FIFO read-write without blocking,
        // which wakes any session caught opening it, so the test never leaves server threads
        // behind.
        bool Stop(std::chrono::seconds bound) {
            auto stopped = std::async(std::launch::async, [] { DestroyPeerListener(); });
            const bool inBound = stopped.wait_for(bound) == std::future_status::ready;
            while (stopped.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            return inBound;
        }
        // A zero bound still runs the wake-up loop, so an early return from a failed ASSERT also
        // stops the server.
        ~Stopper() { Stop(std::chrono::seconds(0)); }
    } stopper{fifo};
    // More requests than the pool has sessions.
    for (int i = 0; i < 8; ++i) {
        // Eight visitors, more than the pool's sessions; if any request held a session on the
        // FIFO, later hellos would fail.
        CTestPeer peer(port);
        ASSERT_EQ(peer.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK) << "request " << i;
        ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_FILE_INFO_REQUEST, "\\Music\\pipe")));
        auto m = peer.Recv();
        CPeerFileInfo info;
        // File information for the FIFO is refused as if the file did not exist.
        ASSERT_TRUE(m && m->code == PEER_FILE_INFO && ParseFileInfo(m->payload, &info)) << "request " << i;
        EXPECT_EQ(info.status, PEER_NO_FILE);
        CPeerDownloadRequest request;
        request.path = "\\Music\\pipe";
        ASSERT_TRUE(peer.Send(BuildDownloadRequest(request)));
        m = peer.Recv();
        std::uint8_t status = 0;
        ASSERT_TRUE(m && m->code == PEER_DOWNLOAD_ANSWER && ParseStatusOnly(m->payload, &status));
        EXPECT_EQ(status, PEER_NO_FILE);
    }
    // An upload request for the FIFO is answered OK with nothing present, but the start is
    // refused, and the FIFO is not replaced by a regular file.
    const CUploadResult up = Upload("\\Music\\pipe", "data", 4);
    EXPECT_EQ(up.requestStatus, PEER_OK);
    EXPECT_EQ(up.present, 0u);
    EXPECT_EQ(up.startStatus, PEER_CANNOT_WRITE);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A fresh visitor is still answered.
    CTestPeer fresh(port);
    // After all of these requests a new visitor's hello is still answered.
    EXPECT_EQ(fresh.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);

    EXPECT_TRUE(stopper.Stop(std::chrono::seconds(10))) << "the stop waited on a session held by the FIFO";
}

// Visitors that ask for a file and stop reading hold every download place
// only until their sends have made no progress for the stall bound: then
// their sessions end failed and a new download is served.
TEST_F(TransferTest, StalledReadersTimeOutAndANewDownloadIsServed) {
    // Sends that make no progress for 2 seconds end their session.
    g_Timing.peerSendStallMs = 2000;
    Grant("Music", kAllUsers, PERM_BROWSE | PERM_DOWNLOAD);
    // The everyone grant allows downloads with no ticket, so the stalled requests start sending at
    // once.
    MakeSparse(music / "big.bin", 10 * kMiB); // free: no ticket to check
    WriteFile(music / "small.txt", "small file");
    std::vector<std::unique_ptr<CTestPeer>> stalled;
    for (int i = 0; i < 6; ++i) {
        // A 4096-byte receive buffer fills quickly, so the server's sends stop making progress
        // while these peers never read.
        auto peer = std::make_unique<CTestPeer>(port);
        const int rcvbuf = 4096;
        ::setsockopt(peer->Socket().Handle(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        // A distinct name per peer gives each its own served entry, looked up by that name below.
        ASSERT_EQ(peer->Hello("stall" + std::to_string(i), PEER_SESSION_DOWNLOAD), PEER_OK) << i;
        CPeerDownloadRequest request;
        request.path = "\\Music\\big.bin";
        ASSERT_TRUE(peer->Send(BuildDownloadRequest(request)));
        stalled.push_back(std::move(peer));
    }
    // Every place is taken while they stall...
    CTestPeer extra(port);
    // Six stalled downloads take every download place, so a seventh hello is refused with
    // PEER_LIMIT_REACHED.
    EXPECT_EQ(extra.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_LIMIT_REACHED);
    // ...until their sends time out; they stay connected all along.
    CDownloadResult r;
    // Downloads are retried for up to 20000 ms, until the stall bound has freed a place.
    EXPECT_TRUE(WaitFor([&] {
        r = Download("\\Music\\small.txt", 0);
        return r.status == PEER_OK;
    }, 20000));
    EXPECT_EQ(r.bytes, "small file");
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(WaitFor([&] {
            CServedTransferList::CLock lock(g_ServedTransferList);
            // The peers stay connected, yet each entry must end failed through the stall bound
            // alone.
            const CServedTransfer* e = g_ServedTransferList.Find("stall" + std::to_string(i), "big.bin",
                                                                 10 * kMiB, 0, SERVED_SEND);
            return e && e->state == TRANSFER_FAILED;
        })) << i;
    }
}

TEST_F(TransferTest, SlashAndDotComponentsAreServedLikeBackslashes) {
    const std::string content = RandomBytes(40000, 7);
    fs::create_directories(music / "sub");
    WriteFile(music / "sub" / "g.txt", content);
    // Forward slashes, "." parts and a doubled slash must all resolve to sub/g.txt like a path of
    // backslashes.
    for (const char* path : {"\\Music\\sub/g.txt", "\\Music\\.\\sub\\g.txt", "\\Music\\sub\\./g.txt",
                             "\\Music\\./sub//g.txt"}) {
        SCOPED_TRACE(path);
        CTestPeer peer(port);
        ASSERT_EQ(peer.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
        ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_FILE_INFO_REQUEST, path)));
        auto m = peer.Recv();
        CPeerFileInfo info;
        ASSERT_TRUE(m && ParseFileInfo(m->payload, &info));
        EXPECT_EQ(info.status, PEER_OK);
        // The 40000-byte size is found through every form of the path.
        EXPECT_EQ(info.size, content.size());
        // A download from 1000 gives the last 39000 bytes and ends done.
        const CDownloadResult r = Download(path, 1000);
        EXPECT_EQ(r.status, PEER_OK);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.bytes, content.substr(1000));
        EXPECT_TRUE(ServedState("g.txt", 40000, SERVED_SEND, TRANSFER_DONE));
    }
}

TEST_F(UploadTest, HostilePathsNeverReachOutsideTheShare) {
    // "\\Music\\" is 7 characters, so this path is 307 long, more than fits in one byte of the
    // length field.
    const std::string longPath = "\\Music\\" + std::string(300, 'a');
    // Parent steps out of the share, a drive letter, an absolute path after a slash, symlinks out
    // of the share, "." mixes of these, and a name to be planted through a symlinked folder.
    const char* const paths[] = {"\\..\\x", "\\Music\\..\\..\\etc\\passwd", "\\Music\\sub\\..\\..",
                                 "C:\\x", "\\Music\\/etc", "\\Music\\outLink\\secret.txt",
                                 "\\Music\\secretLink.txt", "\\Music\\outLink\\planted.txt",
                                 "\\Music\\./..\\outside\\secret.txt", "\\Music\\sub/../../outside/secret.txt",
                                 "\\Music\\.\\outLink/secret.txt", "\\Music\\./secretLink.txt",
                                 "\\Music\\sub/C:\\x", "\\Music\\.\\/etc"};
    std::vector<std::string> all(std::begin(paths), std::end(paths));
    all.push_back(longPath);
    for (const std::string& path : all) {
        SCOPED_TRACE(path);
        // File information: the session ends, or a refusal.
        {
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
            // Two-byte little-endian length, then the path bytes. For the 307-character path these
            // are 51 and 1.
            std::vector<std::uint8_t> raw{static_cast<std::uint8_t>(path.size()), static_cast<std::uint8_t>(path.size() >> 8)};
            raw.insert(raw.end(), path.begin(), path.end());
            ASSERT_TRUE(peer.SendRaw(PEER_FILE_INFO_REQUEST, raw));
            auto m = peer.Recv();
            CPeerFileInfo info;
            if (m) {
                ASSERT_TRUE(ParseFileInfo(m->payload, &info));
                EXPECT_NE(info.status, PEER_OK);
            }
        }
        // Download: never a byte of the secret.
        {
            CDownloadResult r;
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
            // Twenty zero bytes, then the length and the path. The server either closes the
            // session or sends a single non-OK status byte.
            std::vector<std::uint8_t> raw(20, 0);
            raw.push_back(static_cast<std::uint8_t>(path.size()));
            raw.push_back(static_cast<std::uint8_t>(path.size() >> 8));
            raw.insert(raw.end(), path.begin(), path.end());
            ASSERT_TRUE(peer.SendRaw(PEER_DOWNLOAD_REQUEST, raw));
            auto m = peer.Recv();
            if (m) {
                ASSERT_EQ(m->payload.size(), 1u);
                EXPECT_NE(m->payload[0], PEER_OK);
            }
        }
        // Upload request and start: refused, nothing written outside.
        {
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_UPLOAD), PEER_OK);
            // Length, then an eight-byte little-endian size of 6, then the path and a trailing
            // zero byte.
            std::vector<std::uint8_t> raw{static_cast<std::uint8_t>(path.size()), static_cast<std::uint8_t>(path.size() >> 8)};
            for (int i = 0; i < 8; ++i)
                raw.push_back(i == 0 ? 6 : 0); // announced size 6
            raw.insert(raw.end(), path.begin(), path.end());
            raw.push_back(0);
            // Either the session ends or the start is refused; an OK answer would fail the test.
            ASSERT_TRUE(peer.SendRaw(PEER_UPLOAD_START, raw));
            auto m = peer.Recv();
            if (m) {
                CPeerOffsetAnswer a;
                ASSERT_TRUE(ParseOffsetAnswer(m->payload, &a));
                EXPECT_NE(a.status, PEER_OK);
            }
            // Exactly the announced six bytes are sent regardless of the answer, so any write
            // outside the share would show up in the final checks.
            peer.Socket().SendAll("HACKED", 6);
        }
        // Listing, summary and folder listing of it: the session ends or
        // nothing of the outside comes back.
        for (const std::uint16_t code : {std::uint16_t(PEER_LIST_REQUEST), std::uint16_t(PEER_SUMMARY_REQUEST)}) {
            // Listing and summary requests go in browse sessions, each on its own connection.
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
            std::vector<std::uint8_t> raw{static_cast<std::uint8_t>(path.size()), static_cast<std::uint8_t>(path.size() >> 8)};
            raw.insert(raw.end(), path.begin(), path.end());
            // A status request follows, so the loop can tell the end of whatever the path request
            // produced.
            ASSERT_TRUE(peer.SendRaw(code, raw));
            // The server may already have ended the session for the path;
            // then nothing more comes back.
            const bool open = peer.Send(BuildStatusRequest());
            // The loop ends at the status answer or when the server closes. If the status request
            // could not be sent, nothing is read at all.
            while (auto m = open ? peer.Recv() : std::nullopt) {
                if (m->code == PEER_SERVER_STATUS)
                    break;
                CPeerFolderEntry e;
                if (m->code == PEER_FOLDER_ENTRY && ParseFolderEntry(m->payload, &e)) {
                    EXPECT_EQ(e.name, "..");
                }
                CPeerFolderSummary s;
                if (m->code == PEER_FOLDER_SUMMARY && ParseFolderSummary(m->payload, &s)) {
                    EXPECT_NE(s.status, PEER_OK);
                }
            }
        }
        {
            CTestPeer peer(port);
            ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
            // The two bytes after the length are sent as 1 and 0, and the path is followed by 'N'.
            std::vector<std::uint8_t> raw{static_cast<std::uint8_t>(path.size()), static_cast<std::uint8_t>(path.size() >> 8), 1, 0};
            raw.insert(raw.end(), path.begin(), path.end());
            raw.push_back('N');
            ASSERT_TRUE(peer.SendRaw(PEER_FOLDER_LISTING_REQUEST, raw));
            // The server may already have ended the session for the path;
            // then nothing more comes back.
            const bool open = peer.Send(BuildStatusRequest());
            while (auto m = open ? peer.Recv() : std::nullopt) {
                if (m->code == PEER_SERVER_STATUS)
                    break;
                // No file entry of the folder listing may come back for any of the paths.
                EXPECT_NE(m->code, PEER_FOLDER_FILE);
            }
        }
    }
    // After every path: the secret is unchanged, nothing was planted through the symlinked folder,
    // and no etc folder was created under the shares root.
    EXPECT_EQ(ReadFile(shares.Path() / "outside" / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(shares.Path() / "outside" / "planted.txt"));
    EXPECT_FALSE(fs::exists(shares.Path() / "etc"));
}

} // namespace
} // namespace velodar
