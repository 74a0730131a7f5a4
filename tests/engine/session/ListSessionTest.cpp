// The list session against the test service's list server on 127.0.0.1:
// login and its refusals, the login record byte for byte, paging, notes in
// both directions, keep-alives, notices, the account record, and malformed
// packets. Every case has its own program folder (registry.db lives there).

#include "engine/session/ListSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/NoteStore.h"
#include "engine/session/PointAccount.h"
#include "engine/store/SettingsCopies.h"
#include "engine/udp/UdpProbe.h"
#include "service/Framing.h"
#include "service/ServiceCodes.h"
#include "service/TestService.h"
#include "service/Wire.h"
#include "support/FreePorts.h"
#include "support/TempDir.h"

using namespace velodar;
using velodar::testservice::ServerRecord;
using velodar::testservice::TestService;
using velodar::testservice::WireWriter;
namespace code = velodar::testservice::code;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Registry key under HKEY_LOCAL_MACHINE that holds the stored notes. Each slot is a value named by
// its decimal index ("0", "1", ...), which StoredValue reads and the slot test fills.
constexpr const char* kNotesKey = "Software\\velodar\\app\\msg";
// Tail of every note notifier text; the expected notifier is built as "notifier 2 \n" + sender +
// this.
const std::string kArrived = " 님으로 부터 쪽지가 도착했습니다.";

// Every report as one line: "progress S T", "lost W", "listdone",
// "account", "notice V", "note", "notifier CODE TEXT", "log KIND TEXT",
// "logindialog".
class CListSink : public IEventSink {
public:
    // The kind comes before the text, so a log line whose text holds spaces still matches the
    // exact strings the tests compare against.
    void AddLog(const std::string& text, int kind) override { Add("log " + std::to_string(kind) + " " + text); }
    void OnSessionProgress(int step, int status) override {
        Add("progress " + std::to_string(step) + " " + std::to_string(status));
    }
    // The first argument is dropped, so tests match "lost 0" whatever it carries; only `which` is
    // recorded.
    void OnSessionLost(int, int which) override { Add("lost " + std::to_string(which)); }
    void OnServerListDone() override { Add("listdone"); }
    void OnAccountInfo() override { Add("account"); }
    void OnServerNotice(int value) override { Add("notice " + std::to_string(value)); }
    void OnNoteArrived() override { Add("note"); }
    void ShowNotifier(const std::string& text, int clickCode) override {
        Add("notifier " + std::to_string(clickCode) + " " + text);
    }
    void ShowLoginDialog() override { Add("logindialog"); }

    // Returns a copy taken under the lock, so a test can index it while the session thread keeps
    // adding reports.
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    // Counts whole-line matches over everything reported since SetUp, not since some earlier call.
    std::size_t Count(const std::string& line) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<std::size_t>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    // Waits until `line` has been reported at least `times` times in total, not since this call.
    // That is why callers pass running totals such as lostBefore + 1. Gives false after timeoutMs,
    // 20 s by default.
    bool WaitFor(const std::string& line, std::size_t times = 1, int timeoutMs = 20000) const {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate is checked again after each notify and after any spurious wake-up, so a
        // report that came in before the wait began still counts.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return static_cast<std::size_t>(std::count(m_lines.begin(), m_lines.end(), line)) >= times;
        });
    }

private:
    // Appends under the lock and notifies only after releasing it, so woken waiters do not block
    // at once on the mutex they need.
    void Add(std::string line) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lines.push_back(std::move(line));
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_lock; // guards m_lines
    // Mutable so the const WaitFor can wait on it.
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Gives the same scripted answer to every question and records each text and its buttons, so a
// test can check what was asked and how often.
class CScriptedQuestions : public IUserQuestions {
public:
    explicit CScriptedQuestions(EAnswer answer) : m_answer(answer) {}
    EAnswer Ask(const std::string& text, EButtons buttons) override {
        asked.push_back(text);
        lastButtons = buttons;
        return m_answer;
    }
    std::vector<std::string> asked;
    // Stays Ok until Ask runs, so a test can tell that YesNo really came from a question.
    EButtons lastButtons = EButtons::Ok;

private:
    EAnswer m_answer;
};

using velodar::test::ClosedPort;

// Polls every 2 ms until `done` holds or timeoutMs of sleeping has passed. The final check after
// the loop lets a condition that turns true at the deadline still count. Time spent inside done()
// is not counted, so the real wait can run somewhat longer.
template <class F>
bool Eventually(F done, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Reads one raw registry value under kNotesKey. `length` goes in as the buffer size, keeping one
// byte spare, and comes back as the stored size. A failed query gives "<missing>", which the tests
// use to show a slot is empty.
std::string StoredValue(const std::string& slot) {
    char buffer[1100] = {};
    std::uint32_t length = sizeof buffer - 1;
    if (!RegQueryData(HKEY_LOCAL_MACHINE, kNotesKey, slot.c_str(), buffer, &length))
        return "<missing>";
    return std::string(buffer, length);
}

// A note arrival as the server would send it: text bytes as given.
Bytes NotePayload(const std::string& sender, std::uint32_t length, const std::string& text) {
    WireWriter w;
    w.Text(sender, 20);
    w.U32(length);
    w.Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return w.Take();
}

// Each test runs against a freshly started test service, with two accounts and two sessions,
// `session` and `other`, that can log in at once.
class ListSessionTest : public ::testing::Test {
protected:
    // Points VELODAR_HOME at a new temporary folder, so every test gets an empty registry.db. The
    // sink is installed before any session can report.
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        SetEventSink(&sink);
        // A short session poll keeps the waits below quick. The timeouts are restored by
        // g_Timing.Reset in TearDown.
        g_Timing.sessionPollMs = 2;
        g_Timing.listConnectTimeoutMs = 3000;
        // The server list is global and created only once, then kept across tests, so it has to be
        // cleared here.
        if (!g_pServerList)
            g_pServerList = new CServerList();
        g_pServerList->ClearAll();
        // Receiving notes, note popups and quick send start switched on, and the UDP probe starts
        // as unanswered (-1), so every test starts from the same login record and note handling.
        g_nRecvMessage = 1;
        g_nPopupMsg = 1;
        g_nQuickSend = 1;
        g_bUdpReachable = false;
        g_nUdpResponseTime = -1;
        g_PointAccount.SetBalance(0);
        // ASSERT in SetUp ends the test at once if the service cannot start.
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }
    // Sessions stop before the service, and a stop reports nothing. The sink is detached before it
    // is destroyed, so no report reaches a dead object. The temporary folder is removed only after
    // VELODAR_HOME is unset.
    void TearDown() override {
        session.Stop();
        other.Stop();
        service.Stop();
        SetEventSink(nullptr);
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    // Connects and logs `s` in; the sink must see `accepted` lines in all.
    void LogIn(CListSession& s, const char* id, const char* pw, std::size_t accepted = 1) {
        // Start must see "progress 1 0" (connected) before Login is sent; Login then yields
        // "progress 3 0" (accepted).
        ASSERT_EQ(s.SetServer("127.0.0.1", service.Ports().list), 0);
        ASSERT_EQ(s.Start(id, pw), 0);
        ASSERT_TRUE(sink.WaitFor("progress 1 0", accepted));
        // The ports are passed already in network order, and the login record carries them that
        // way at bytes 48 to 51.
        ASSERT_EQ(s.Login(5, "title", htons(4001), htons(4002)), 0);
        ASSERT_TRUE(sink.WaitFor("progress 3 0", accepted));
        ASSERT_TRUE(service.List().WaitForLogin(id, 20000));
        // The service follows an accepted login with the account record.
        ASSERT_TRUE(sink.WaitFor("account", accepted));
    }

    // Sends a notice after whatever was sent before and waits for it, so
    // every earlier packet has been handled.
    void Sync(const std::string& user, std::uint32_t value) {
        ASSERT_TRUE(service.List().PushNotice(user, value));
        ASSERT_TRUE(sink.WaitFor("notice " + std::to_string(static_cast<int>(value))));
    }

    // Held by pointer so TearDown can delete the folder at a chosen point, after VELODAR_HOME is
    // unset.
    std::unique_ptr<test::TempDir> home;
    CListSink sink;
    TestService service;
    CListSession session;
    CListSession other;
};

} // namespace

TEST_F(ListSessionTest, LoginAcceptedThenLogoutAndSilentStop) {
    LogIn(session, "alice", "secret12");
    EXPECT_TRUE(session.IsRunning());
    // The connect report comes first and the acceptance second; the account record arrives only
    // after both.
    const auto lines = sink.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "progress 1 0");
    EXPECT_EQ(lines[1], "progress 3 0");

    ASSERT_EQ(session.SendPowerMode(false), 0);
    // SendPowerMode(false) must reach the service as mode 0 for alice.
    EXPECT_TRUE(Eventually([&] { return service.List().PowerMode("alice") == 0u; }));

    ASSERT_EQ(session.Logout(), 0);
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    ASSERT_EQ(service.List().Received(code::kLogout).size(), 1u);
    // Logout carries no payload at all.
    EXPECT_TRUE(service.List().Received(code::kLogout)[0].payload.empty());

    session.Stop();
    EXPECT_FALSE(session.IsRunning());
    EXPECT_EQ(sink.Count("lost 0"), 0u) << "a stop is silent";
}

TEST_F(ListSessionTest, RefusedLoginReportsTheStatusAndEndsTheSession) {
    // Each refusal status is scripted as an int8. -128 is its smallest value, and it must come
    // back unchanged as "progress 2 -128".
    for (int status : {-1, -2, -3, -4, -128}) {
        SCOPED_TRACE(status);
        const std::size_t lostBefore = sink.Count("lost 0");
        service.List().RefuseLogin(static_cast<std::int8_t>(status), "alice", 1);
        ASSERT_EQ(session.SetServer("127.0.0.1", service.Ports().list), 0);
        ASSERT_EQ(session.Start("alice", "secret12"), 0);
        // Each round connects once and loses once, so the connect count to wait for equals the
        // losses before this round plus one.
        ASSERT_TRUE(sink.WaitFor("progress 1 0", static_cast<std::size_t>(lostBefore + 1)));
        ASSERT_EQ(session.Login(5, "t", htons(4001), htons(4002)), 0);
        EXPECT_TRUE(sink.WaitFor("progress 2 " + std::to_string(status)));
        EXPECT_TRUE(sink.WaitFor("lost 0", lostBefore + 1));
        EXPECT_TRUE(Eventually([&] { return !session.IsRunning(); }));
    }
    EXPECT_EQ(sink.Count("progress 3 0"), 0u);

    // Not scripted: the service's own check of the password.
    const std::size_t lostBefore = sink.Count("lost 0");
    const std::size_t connected = sink.Count("progress 1 0");
    ASSERT_EQ(session.Start("alice", "wrong"), 0);
    ASSERT_TRUE(sink.WaitFor("progress 1 0", connected + 1));
    ASSERT_EQ(session.Login(5, "t", htons(4001), htons(4002)), 0);
    // Waits for a second "progress 2 -2", because the scripted -2 round already produced the
    // first.
    EXPECT_TRUE(sink.WaitFor("progress 2 -2", 2));
    EXPECT_TRUE(sink.WaitFor("lost 0", lostBefore + 1));
}

TEST_F(ListSessionTest, UnreachableServerReportsStepZeroOnly) {
    // A shorter connect timeout keeps this test brief; the connect to ClosedPort fails anyway.
    g_Timing.listConnectTimeoutMs = 500;
    ASSERT_EQ(session.SetServer("127.0.0.1", ClosedPort()), 0);
    ASSERT_EQ(session.Start("alice", "secret12"), 0);
    EXPECT_TRUE(sink.WaitFor("progress 0 0"));
    EXPECT_TRUE(Eventually([&] { return !session.IsRunning(); }));
    // A failed connect reports step 0 only: no loss, no login step.
    EXPECT_EQ(sink.Lines(), std::vector<std::string>{"progress 0 0"});
}

TEST_F(ListSessionTest, LoginRecordByteForByte) {
    // Stored before any session starts, so the login record can pick it up. It appears
    // little-endian at bytes 0 to 3, as 07 03 02 01.
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, "Software\\velodar\\app", "VERSION", 0x01020307), 1);
    struct {
        const char* name;
        bool reachable;
        int responseMs;
        int quickSend;
        const char* title;
        Bytes titleBytes;
    } cases[] = {
        {"reachable", true, 345, 1, "it's a 'test'", {'i', 't', ' ', 's', ' ', 'a', ' ', ' ', 't', 'e', 's', 't', ' '}},
        {"unanswered", false, -1, 0, "서버'1", {0xBC, 0xAD, 0xB9, 0xF6, ' ', '1'}},
    };
    std::size_t accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_bUdpReachable = c.reachable;
        g_nUdpResponseTime = c.responseMs;
        g_nQuickSend = c.quickSend;
        ASSERT_EQ(session.SetServer("127.0.0.1", service.Ports().list), 0);
        ASSERT_EQ(session.Start("alice", "secret12"), 0);
        // `accepted` also counts the login records the service has received, which is checked
        // against logins.size() below.
        ASSERT_TRUE(sink.WaitFor("progress 1 0", ++accepted));
        ASSERT_EQ(session.Login(2, c.title, htons(8080), htons(9091)), 0);
        ASSERT_TRUE(sink.WaitFor("progress 3 0", accepted));

        // The record is 115 bytes: version 0-3, id 4-23, password 24-35, the password enciphered
        // 36-47, ports 48-51, the first Login argument at 52, the title 53-102, quick send at 103,
        // reachable at 107, and the response time 111-114. All other bytes are zero.
        Bytes expected(115, 0);
        expected[0] = 0x07;
        expected[1] = 0x03;
        expected[2] = 0x02;
        expected[3] = 0x01;
        std::copy_n("alice", 5, expected.begin() + 4);
        std::copy_n("secret12", 8, expected.begin() + 24);
        // "secret12" under the default pass phrase, pinned independently.
        const Bytes cipher = {0xFC, 0xAF, 0xA0, 0xCE, 0x8F, 0x47, 0xD0, 0xFB, 0x05, 0xDD, 0x7D, 0x48};
        std::copy(cipher.begin(), cipher.end(), expected.begin() + 36);
        // 8080 = 0x1F90 and 9091 = 0x2383, high byte first.
        expected[48] = 0x1F; // 8080, network order
        expected[49] = 0x90;
        expected[50] = 0x23; // 9091
        expected[51] = 0x83;
        expected[52] = 2;
        std::copy(c.titleBytes.begin(), c.titleBytes.end(), expected.begin() + 53);
        expected[103] = static_cast<std::uint8_t>(c.quickSend);
        expected[107] = c.reachable ? 1 : 0;
        // Little-endian. The unanswered case's -1 becomes FF FF FF FF, and 345 becomes 59 01 00
        // 00.
        for (int i = 0; i < 4; ++i)
            expected[111 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.responseMs) >> (8 * i));

        const auto logins = service.List().Received(code::kLogin);
        ASSERT_EQ(logins.size(), accepted);
        EXPECT_EQ(logins.back().payload, expected);
        // The service must see alice leave before the next round logs her in again.
        session.Stop();
        ASSERT_TRUE(service.List().WaitForOffline("alice", 20000));
    }
}

// A 20-character id and a 12-character password fill their fields exactly, with no room for a
// terminator. The enciphered copy must still differ from the plain one.
TEST_F(ListSessionTest, FullAndExactlyFullIdAndPasswordFillTheirFields) {
    const std::string id(20, 'u');
    const std::string pw = "abcdefghijkl";
    service.AddUser(id, pw);
    LogIn(session, id.c_str(), pw.c_str());
    const auto logins = service.List().Received(code::kLogin);
    ASSERT_EQ(logins.size(), 1u);
    const Bytes& p = logins[0].payload;
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 24), id);
    EXPECT_EQ(std::string(p.begin() + 24, p.begin() + 36), pw);
    EXPECT_NE(Bytes(p.begin() + 36, p.begin() + 48), Bytes(p.begin() + 24, p.begin() + 36));
}

TEST_F(ListSessionTest, ServerListPagesEndOnAPageShortOfOneHundredFifty) {
    // Keeps alice out of the list, so the counts below equal the users added.
    service.List().SetListIncludesRequester(false);
    LogIn(session, "alice", "secret12");
    struct {
        int users;
        std::vector<std::uint32_t> starts; // the page requests the list takes
    } cases[] = {
        {0, {0}}, {149, {0}}, {150, {0, 150}}, {300, {0, 150, 300}},
    };
    std::size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.users);
        service.List().ClearListedServers();
        for (int i = 0; i < c.users; ++i) {
            ServerRecord r;
            // Records alternate between channels 0 and 1, which is why the count below adds both
            // channels.
            r.channel = static_cast<std::uint8_t>(i % 2);
            r.category = static_cast<std::int8_t>(i % 6);
            r.userId = "user" + std::to_string(i);
            r.title = "title " + std::to_string(i);
            r.ipv4 = 0x7F000000u + static_cast<std::uint32_t>(i + 1);
            r.tcpPort = static_cast<std::uint16_t>(10000 + i);
            r.udpPort = static_cast<std::uint16_t>(20000 + i);
            r.shareable = static_cast<std::uint32_t>(i % 3 != 0);
            r.ping = i;
            service.List().AddListedServer(r);
        }
        const std::size_t requestsBefore = service.List().Received(code::kListRequest).size();
        {
            // The first page is held back, so the list is still under way
            // when it is looked at.
            auto hold = service.List().HoldSendsTo("alice");
            ASSERT_TRUE(hold.owns_lock());
            ASSERT_EQ(session.RequestList(0), 0);
            EXPECT_TRUE(session.IsListPending());
        }
        ASSERT_TRUE(sink.WaitFor("listdone", ++done));
        EXPECT_FALSE(session.IsListPending());

        const auto requests = service.List().Received(code::kListRequest);
        ASSERT_EQ(requests.size() - requestsBefore, c.starts.size());
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            const Bytes& p = requests[requestsBefore + i].payload;
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(testservice::WireReader(p).U32(), c.starts[i]);
        }

        // The server list is shared with the session thread, so it is read under its own mutex.
        std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
        EXPECT_EQ(g_pServerList->Count(0) + g_pServerList->Count(1), c.users);
        // Checks the first, middle and last user. For 0 users the indices are 0, 0 and -1, and all
        // are skipped by the bounds test.
        for (int i : {0, c.users / 2, c.users - 1}) {
            if (i < 0 || i >= c.users)
                continue;
            CServerRecord* rec = nullptr;
            ASSERT_EQ(g_pServerList->Lookup("user" + std::to_string(i), &rec), 1) << i;
            EXPECT_EQ(rec->channel, i % 2);
            EXPECT_EQ(rec->category, i % 6);
            EXPECT_EQ(std::string(rec->title), "title " + std::to_string(i));
            // The service takes ipv4 and the ports in host order; the list keeps them in network
            // order.
            EXPECT_EQ(rec->address, htonl(0x7F000000u + static_cast<std::uint32_t>(i + 1)));
            EXPECT_EQ(rec->tcpPort, htons(static_cast<std::uint16_t>(10000 + i)));
            EXPECT_EQ(rec->udpPort, htons(static_cast<std::uint16_t>(20000 + i)));
            EXPECT_EQ(rec->ping, i);
        }
    }
    // One log line for each RequestList(0), four cases in all, not one per page: the 300-user case
    // makes three requests but logs once.
    EXPECT_EQ(sink.Count("log 2 리스트 서버에서 리스트를 내려받습니다."), 4u);
}

// A list server that keeps answering with full pages: a page that adds no
// user (all listed already) or whose next start does not advance ends the
// list as its last page does.
TEST_F(ListSessionTest, FullPagesThatBringNothingNewEndTheList) {
    service.List().SetListIncludesRequester(false);
    service.List().ClearListedServers();
    LogIn(session, "alice", "secret12");
    // A page is a 4-byte next start (little-endian) and a 1-byte record count, then the records.
    // This one claims a full page of users named dup0, dup1, and so on.
    Bytes page = {0, 0, 0, 0, static_cast<std::uint8_t>(CListSession::kPageRecords)};
    std::vector<Bytes> records;
    for (int i = 0; i < CListSession::kPageRecords; ++i) {
        ServerRecord r;
        r.userId = "dup" + std::to_string(i);
        r.title = "t";
        const Bytes b = testservice::EncodeServerRecord(r);
        page.insert(page.end(), b.begin(), b.end());
    }
    struct Case {
        const char* what;
        std::uint32_t next;
    };
    std::size_t done = 0;
    for (const Case c : {Case{"repeated users", 300}, Case{"next start does not advance", 0}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(session.RequestList(0), 0);
        // The service's own list is empty here, so the first request ends at once.
        ASSERT_TRUE(sink.WaitFor("listdone", ++done)); // the service's own (empty) list
        if (std::string(c.what) == "repeated users") {
            // First the users arrive once, then the same full page again.
            Bytes first = page;
            // Next start 150: the session adds the users and asks for 150, and the service's empty
            // answer ends the list.
            first[0] = 150;
            ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(code::kListPage, first)));
            ASSERT_TRUE(sink.WaitFor("listdone", ++done)); // the service answers the request for 150
        }
        Bytes lie = page;
        // Writes c.next little-endian, so 300 becomes 2C 01 00 00 and 0 stays all zero.
        for (int b = 0; b < 4; ++b)
            lie[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(c.next >> (8 * b));
        const std::size_t requestsMid = service.List().Received(code::kListRequest).size();
        ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(code::kListPage, lie)));
        ASSERT_TRUE(sink.WaitFor("listdone", ++done));
        EXPECT_FALSE(session.IsListPending());
        // After the notice has arrived, the session has surely handled the forged page, so a
        // missing request really means none was sent.
        Sync("alice", 7);
        EXPECT_EQ(service.List().Received(code::kListRequest).size(), requestsMid) << "no further page asked for";
    }
}

TEST_F(ListSessionTest, SecondFirstPageRequestWhilePendingIsRefused) {
    LogIn(session, "alice", "secret12");
    // The service holds back one page answer, so the list stays pending for the checks that
    // follow.
    service.List().Faults().WithholdAnswer(code::kListPage, 1);
    ASSERT_EQ(session.RequestList(0), 0);
    ASSERT_TRUE(service.List().WaitForPackets(code::kListRequest, 1, 20000));
    {
        std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
        CServerRecord* rec = nullptr;
        // No page has been handled yet, so even alice is not listed.
        EXPECT_EQ(g_pServerList->Lookup("alice", &rec), 0);
    }
    // A second request for the first page still returns 0: it is only logged as refused and sends
    // nothing.
    EXPECT_EQ(session.RequestList(0), 0);
    EXPECT_TRUE(sink.WaitFor("log 2 이미 리스트 전송을 요청했습니다. 리스트 전송이 끝난후 다시 요청하세요"));
    EXPECT_TRUE(session.IsListPending());
    // A following page is never refused: it goes out and its short page
    // ends the list.
    ASSERT_EQ(session.RequestList(150), 0);
    ASSERT_TRUE(sink.WaitFor("listdone"));
    EXPECT_FALSE(session.IsListPending());
    // One request from the first page and one from the request at 150; the refused one never went
    // out.
    EXPECT_EQ(service.List().Received(code::kListRequest).size(), 2u);
}

TEST_F(ListSessionTest, RequestListWhileNotConnectedOffersTheLogin) {
    // Each answer draws the same question and the same log line, so the log line shows up twice.
    // Only Yes opens the login dialog, so that appears once.
    for (EAnswer answer : {EAnswer::No, EAnswer::Yes}) {
        CScriptedQuestions questions(answer);
        EXPECT_EQ(session.RequestList(0, &questions), -1);
        ASSERT_EQ(questions.asked.size(), 1u);
        EXPECT_EQ(questions.asked[0], "서버에 접속되어 있지 않습니다. 접속하시겠습니까?");
        EXPECT_EQ(questions.lastButtons, EButtons::YesNo);
    }
    EXPECT_EQ(sink.Count("log 2 서버를 시작하셔야 사용하실수 있습니다."), 2u);
    EXPECT_EQ(sink.Count("logindialog"), 1u);
    EXPECT_FALSE(session.IsListPending());
}

TEST_F(ListSessionTest, ArrivingNotesAreStoredAndReported) {
    LogIn(session, "alice", "secret12");
    std::string korean; // "안녕" in CP949 on the wire
    // The CP949 bytes stand in for what the stored note must show: "안녕".
    korean = "\xBE\xC8\xB3\xE7";
    struct {
        const char* name;
        std::string sender;
        std::string wireText;
        // An empty storedText marks a dropped note: no "note" report, no notifier and no slot
        // used.
        std::string storedText; // empty: dropped
        int recvMessage;
        int popup;
        bool droppedInTheLog = false; // the log says one was dropped
    } cases[] = {
        {"plain", "bob", "hello", "hello", 1, 1},
        {"text with separators", "bob", "a|b|c", "a|b|c", 1, 0},
        {"Korean", "bob", korean, "안녕", 1, 1},
        {"200 bytes", "bob", std::string(200, 'x'), std::string(200, 'x'), 1, 0},
        {"201 bytes", "bob", std::string(201, 'x'), "", 1, 1},
        {"RecvMessage off", "bob", "hello", "", 0, 1},
        {"sender holding a separator", "b|b", "hello", "", 1, 1},
        // What is no CP949 shows as "?"; the rest of the note stays.
        {"text that is no CP949", "bob", "\xFF\xFF", "??", 1, 1},
        {"a broken pair inside", "bob", korean.substr(0, 2) + "\x81\x20ok", "안? ok", 1, 1},
        // No sender to answer: dropped, with a word in the log.
        {"sender that is no CP949", "\xFF\xFE", "hello", "", 1, 1, true},
    };
    int nextSlot = 0;
    // Starts at 100 and counts up, so every Sync waits on a notice value not seen before.
    std::uint32_t syncValue = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nRecvMessage = c.recvMessage;
        g_nPopupMsg = c.popup;
        const std::size_t notesBefore = sink.Count("note");
        // The number of reports so far, so only notifiers raised by this case are counted.
        const std::size_t popupsBefore = sink.Lines().size();
        ASSERT_TRUE(service.List().PushNote("alice", c.sender, c.wireText));
        Sync("alice", syncValue++);
        const bool stored = !c.storedText.empty();
        EXPECT_EQ(sink.Count("note"), notesBefore + (stored ? 1 : 0));
        EXPECT_EQ(sink.Count("log 4 보낸 사람의 아이디를 읽을 수 없는 쪽지를 받지 못했습니다."),
                  c.droppedInTheLog ? 1u : 0u);
        const auto lines = sink.Lines();
        // Click code 2 is expected on every note notifier.
        const std::string notifier = "notifier 2 \n" + c.sender + kArrived;
        EXPECT_EQ(std::count(lines.begin() + static_cast<long>(popupsBefore), lines.end(), notifier),
                  stored && c.popup ? 1 : 0);
        if (stored) {
            CStoredNote note;
            ASSERT_EQ(CNoteStore::Read(nextSlot, &note), 1);
            EXPECT_EQ(note.sender, c.sender);
            EXPECT_EQ(note.readFlag, 0);
            EXPECT_EQ(note.text, c.storedText);
            EXPECT_NEAR(static_cast<double>(note.arrivalTime), static_cast<double>(std::time(nullptr)), 60.0);
            const std::string raw = StoredValue(std::to_string(nextSlot));
            // A stored value reads sender|time|read flag|text. The text is the last field, so a
            // '|' inside it survives; a sender holding one is dropped. Every stored case comes
            // from bob.
            EXPECT_EQ(raw, "bob|" + std::to_string(note.arrivalTime) + "|0|" + c.storedText);
            ++nextSlot;
        }
        // A dropped note must leave the next slot empty.
        EXPECT_EQ(StoredValue(std::to_string(nextSlot)), "<missing>");
    }
    EXPECT_TRUE(session.IsRunning()) << "a dropped note is no failure";
}

TEST_F(ListSessionTest, NotesTakeTheFirstFreeOfTwoHundredSlots) {
    // Fills every slot but 5 with values in the stored format, so the new note has exactly one
    // free slot.
    for (int slot = 0; slot < CNoteStore::kSlots; ++slot) {
        if (slot != 5) {
            ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kNotesKey, std::to_string(slot).c_str(), "x|1|1|old"), 1);
        }
    }
    LogIn(session, "alice", "secret12");

    ASSERT_TRUE(service.List().PushNote("alice", "bob", "into five"));
    ASSERT_TRUE(sink.WaitFor("note"));
    CStoredNote note;
    ASSERT_EQ(CNoteStore::Read(5, &note), 1);
    EXPECT_EQ(note.text, "into five");

    // All 200 taken: dropped without a word.
    ASSERT_TRUE(service.List().PushNote("alice", "bob", "no room"));
    Sync("alice", 7);
    EXPECT_EQ(sink.Count("note"), 1u);
    EXPECT_EQ(sink.Count("notifier 2 \nbob" + kArrived), 1u);
    std::vector<std::string> names;
    RegEnumValueNames(HKEY_LOCAL_MACHINE, kNotesKey, &names);
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(StoredValue("200"), "<missing>");
}

TEST_F(ListSessionTest, NoteSentToAnotherUserArrivesAndIsStored) {
    LogIn(session, "alice", "secret12");
    // Both sessions share one registry, so slot 0 holds the note as bob's session stored it, with
    // alice as sender.
    LogIn(other, "bob", "pw2", 2);
    ASSERT_EQ(session.SendNote("bob", "hi | there"), 0);
    ASSERT_TRUE(sink.WaitFor("note"));

    const auto sent = service.List().Received(code::kNoteSend);
    ASSERT_EQ(sent.size(), 1u);
    // A note send is a 20-byte recipient, a 32-bit little-endian length (10 here), then the text.
    Bytes expected(20, 0);
    std::copy_n("bob", 3, expected.begin());
    expected.insert(expected.end(), {10, 0, 0, 0});
    const std::string text = "hi | there";
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(sent[0].payload, expected);

    CStoredNote note;
    ASSERT_EQ(CNoteStore::Read(0, &note), 1);
    EXPECT_EQ(note.sender, "alice");
    EXPECT_EQ(note.text, "hi | there");

    // Korean goes as CP949; a text without a CP949 form is not sent.
    ASSERT_EQ(session.SendNote("bob", "안녕"), 0);
    ASSERT_TRUE(service.List().WaitForPackets(code::kNoteSend, 2, 20000));
    const Bytes korean = service.List().Received(code::kNoteSend)[1].payload;
    EXPECT_EQ(Bytes(korean.begin() + 20, korean.end()), (Bytes{4, 0, 0, 0, 0xBE, 0xC8, 0xB3, 0xE7}));
    // This emoji has no CP949 form, so SendNote refuses it with -1.
    EXPECT_EQ(session.SendNote("bob", "\xF0\x9F\x98\x80"), -1);
}

// The receiver drops a note text of more than 200 CP949 bytes, so the
// sender refuses it: -1 and nothing queued, rather than "sent" and lost.
// Hangul syllables take two CP949 bytes (three in UTF-8), so the limit
// falls between whole characters or after a single-byte one.
TEST_F(ListSessionTest, NoteTextOverTwoHundredCp949BytesIsRefusedUnsent) {
    LogIn(session, "alice", "secret12");
    LogIn(other, "bob", "pw2", 2);
    // Repeats one Hangul syllable n times: 2 CP949 bytes each, 3 in UTF-8. So 100 of them make 200
    // CP949 bytes (300 in UTF-8) and 101 make 202.
    auto hangul = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "한";
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        bool sent;
    } cases[] = {
        {"100 Hangul, 200 bytes", hangul(100), true},
        {"99 Hangul and 2 ASCII, 200 bytes", hangul(99) + "ab", true},
        {"200 ASCII", std::string(200, 'a'), true},
        {"100 Hangul and 1 ASCII, 201 bytes", hangul(100) + "a", false},
        {"101 Hangul, 202 bytes (300 in UTF-8 are not the measure)", hangul(101), false},
        {"201 ASCII", std::string(201, 'a'), false},
        {"far over the limit", hangul(1000), false},
    };
    std::vector<std::string> sent;
    for (const auto& c : cases) {
        EXPECT_EQ(session.SendNote("bob", c.text), c.sent ? 0 : -1) << c.what;
        if (c.sent)
            sent.push_back(c.text);
    }
    // A last note behind them all: once it has arrived, so has everything
    // that was queued before it.
    ASSERT_EQ(session.SendNote("bob", "last"), 0);
    sent.push_back("last");
    ASSERT_TRUE(sink.WaitFor("note", sent.size()));

    const auto received = service.List().Received(code::kNoteSend);
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        const Bytes& p = received[i].payload;
        ASSERT_GE(p.size(), 24u);
        // The length is little-endian. The top byte is cast first so shifting it by 24 does not
        // reach an int's sign bit.
        const std::uint32_t length = p[20] | p[21] << 8 | p[22] << 16 | static_cast<std::uint32_t>(p[23]) << 24;
        EXPECT_LE(length, 200u) << i;
        EXPECT_EQ(p.size(), 24u + length) << i;
    }
    std::vector<CStoredNote> notes;
    // The notes are expected to come back in the order they were sent.
    ASSERT_EQ(CNoteStore::LoadAll(&notes), 1);
    ASSERT_EQ(notes.size(), sent.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].sender, "alice");
        EXPECT_EQ(notes[i].text, sent[i]) << i;
    }
    EXPECT_TRUE(session.IsRunning());
}

TEST_F(ListSessionTest, KeepAlivesOnAShortenedInterval) {
    // A 100 ms interval makes three keep-alives come quickly; each has an empty payload.
    g_Timing.listKeepAliveMs = 100;
    LogIn(session, "alice", "secret12");
    EXPECT_TRUE(service.List().WaitForPackets(code::kKeepAlive, 3, 20000));
    for (const auto& p : service.List().Received(code::kKeepAlive))
        EXPECT_TRUE(p.payload.empty());
    EXPECT_TRUE(session.IsRunning());
}

TEST_F(ListSessionTest, NoKeepAliveBeforeTheIntervalHasPassed) {
    // Ten minutes, so no keep-alive can fall inside the test.
    g_Timing.listKeepAliveMs = 600000;
    LogIn(session, "alice", "secret12");
    Sync("alice", 1); // many idle steps have run by now
    EXPECT_TRUE(service.List().Received(code::kKeepAlive).empty());
}

TEST_F(ListSessionTest, LoggedInElsewhereIsReported) {
    // With KickOld, a second login of alice drives the first session out. The first session must
    // report "notice -1" and no loss.
    service.List().SetDuplicateLogin(testservice::ListServer::DuplicateLogin::KickOld);
    LogIn(session, "alice", "secret12");
    LogIn(other, "alice", "secret12", 2);
    EXPECT_TRUE(sink.WaitFor("notice -1"));
    EXPECT_EQ(sink.Count("lost 0"), 0u);
}

TEST_F(ListSessionTest, AccountRecordAndBalanceUpdateTheGlobals) {
    service.Users().Update("alice", [](testservice::UserAccount& a) {
        a.balance = 4321;
        a.age = 23;
        a.accountValue = 77;
        a.warnings = 2;
        // Each value must reach its own global unchanged after the account record arrives.
        a.restrictedSince = 1700000123;
    });
    LogIn(session, "alice", "secret12");
    ASSERT_TRUE(sink.WaitFor("account"));
    EXPECT_EQ(g_PointAccount.Balance(), 4321);
    EXPECT_EQ(g_nAccountAge.load(), 23u);
    EXPECT_EQ(g_nAccountValue.load(), 77u);
    EXPECT_EQ(g_nWarnings.load(), 2u);
    EXPECT_EQ(g_tRestrictedSince.load(), 1700000123);

    ASSERT_TRUE(service.List().PushBalance("alice", -5));
    EXPECT_TRUE(Eventually([] { return g_PointAccount.Balance() == -5; }));
    // This value needs more than 32 bits, so the balance is carried wider than 32 bits; the 7-byte
    // "balance cut" case below ends the session.
    ASSERT_TRUE(service.List().PushBalance("alice", 0x123456789A));
    EXPECT_TRUE(Eventually([] { return g_PointAccount.Balance() == 0x123456789A; }));
}

TEST_F(ListSessionTest, ShortOrInconsistentPacketEndsTheSession) {
    // A zeroed record with 'z' at offset 2. The last check shows that a page claiming 2 records
    // but carrying 1 adds no user named z.
    Bytes record(96, 0);
    record[2] = 'z';
    struct {
        const char* name;
        std::uint16_t code;
        Bytes payload;
    } cases[] = {
        {"empty login answer", code::kLoginAnswer, {}},
        {"page header cut", code::kListPage, {0, 0, 0, 0}},
        {"page of 2 with 1 record", code::kListPage, [&] {
             Bytes p(5 + record.size(), 0);
             p[4] = 2;
             std::copy(record.begin(), record.end(), p.begin() + 5);
             return p;
         }()},
        {"account record cut", code::kAccountRecord, Bytes(43, 0)},
        {"balance cut", code::kBalance, Bytes(7, 0)},
        {"note header cut", code::kNoteArrival, Bytes(23, 0)},
        {"note text cut", code::kNoteArrival, NotePayload("bob", 10, "short")},
        {"notice cut", code::kNotice, {0xFF, 0xFF, 0xFF}},
    };
    std::size_t round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Each round logs in again, so `round` is the running total for the connect, acceptance
        // and loss reports.
        LogIn(session, "alice", "secret12", round);
        const auto before = sink.Lines().size();
        ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(c.code, c.payload)));
        EXPECT_TRUE(sink.WaitFor("lost 0", round));
        EXPECT_TRUE(Eventually([&] { return !session.IsRunning(); }));
        const auto lines = sink.Lines();
        // Nothing but the loss was reported: no acceptance, no list, no note.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  std::vector<std::string>{"lost 0"});
        // The service must see alice gone before the next round logs her in.
        EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    }
    std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
    CServerRecord* rec = nullptr;
    EXPECT_EQ(g_pServerList->Lookup("z", &rec), 0);
    // The cut notes stored nothing, so slot 0 stays empty.
    EXPECT_EQ(StoredValue("0"), "<missing>");
}

TEST_F(ListSessionTest, UnknownCodesAndLongerPayloadsAreAccepted) {
    LogIn(session, "alice", "secret12");
    // A packet with an unknown code, with or without payload, is skipped and the session keeps
    // running.
    ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(1, Bytes(3, 9))));
    ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(4242, {})));
    // The notice reads only its first 4 bytes (value 9), and the 2 extra bytes are ignored.
    ASSERT_TRUE(service.List().SendRawToUser("alice", testservice::EncodePacket(code::kNotice, {9, 0, 0, 0, 1, 2})));
    EXPECT_TRUE(sink.WaitFor("notice 9"));
    EXPECT_TRUE(session.IsRunning());
}
