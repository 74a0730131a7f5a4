// The cash session against the test service's cash server on 127.0.0.1:
// login, fallback, the silent reconnect, keep-alives, point checks and
// payments matched to their waits, balances, and malformed answers.

#include "engine/session/CashSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "SessionTestSupport.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/session/AuthClient.h"
#include "engine/session/PointAccount.h"
#include "engine/session/TransferIdMap.h"
#include "service/Framing.h"
#include "service/TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velodar;
using namespace velodar::test;
using velodar::testservice::TestService;

namespace {

// Codes of the packets the session sends; the answers it handles arrive under 1002, 2003, 2007 and
// 2013, as the malformed-answer cases below show.
constexpr std::uint16_t kLogin = 1001;
constexpr std::uint16_t kLoginAnswer = 1002;
constexpr std::uint16_t kPointCheck = 2001;
constexpr std::uint16_t kPayment = 2005;
constexpr std::uint16_t kKeepAlive = 3000;

// Polls the shared point account every 2 ms up to timeoutMs, with one last check after the loop so
// a balance set during the final sleep still counts.
bool WaitForBalance(std::int64_t balance, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        if (g_PointAccount.Balance() == balance)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return g_PointAccount.Balance() == balance;
}

// Reads a little-endian 32-bit value at byte at. The top byte is widened to uint32 before its
// shift, because shifting a byte of 0x80 or more left by 24 as an int would not fit.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class CashSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short poll and reconnect delays keep the session thread quick to react; TearDown resets
        // every timing.
        g_Timing.sessionPollMs = 2;
        g_Timing.reconnectDelayMs = 20;
        g_Timing.cashConnectTimeoutMs = 2000;
        ASSERT_TRUE(m_service.Start());
        m_service.AddUser("alice", "pw", 1000);
        m_service.AddUser("bob", "pw2", 500);
        // g_PointAccount is global and outlives each test, so its balance is set to 0 here.
        g_PointAccount.SetBalance(0);
    }
    void TearDown() override {
        // The session thread stops before the service goes, and the globals the session or a test
        // touched are put back, so the next test starts from the same state.
        m_session.StopThread();
        m_service.Stop();
        g_bLoggedIn = false;
        g_PointInfoWaits.RemoveAll();
        g_PaymentWaits.RemoveAll();
        g_PointAccount.SetBalance(0);
        g_Timing.Reset();
    }

    std::uint16_t CashPort() { return m_service.Ports().cash; }
    CRecordingSink& Sink() { return m_scoped.sink; }

    // Logs alice in; the UI marks the user logged in only when asked.
    void LogIn(bool markLoggedIn) {
        ASSERT_EQ(m_session.SetServer("127.0.0.1", CashPort()), 0);
        ASSERT_EQ(m_session.StartThread("alice", "pw"), 0);
        // progress 4 0 in the sink marks an accepted login; the tests below treat progress 5 0 as
        // a failed one.
        ASSERT_TRUE(Sink().WaitFor("progress 4 0"));
        ASSERT_TRUE(m_service.Cash().IsLoggedIn("alice"));
        if (markLoggedIn)
            g_bLoggedIn = true;
    }

    // A balance answer queued behind everything sent so far: once it is
    // applied, every earlier answer on the connection has been handled.
    void Sync(std::int64_t marker) {
        // The marker must differ from the current balance, or WaitForBalance would pass before the
        // answer came; 5, 77 and 4321 all differ from the starting 0.
        ASSERT_TRUE(m_service.Users().SetBalance("alice", marker));
        ASSERT_EQ(m_session.RequestBalance(), 0);
        ASSERT_TRUE(WaitForBalance(marker));
    }

    CAuthAnswer BobBuysFromAlice(std::uint32_t points) {
        // Bob pays alice through the authentication server; the granted answer carries the ticket
        // and value that the cash requests then quote.
        CAuthClient auth;
        CAuthAnswer answer;
        EXPECT_EQ(auth.Obtain("127.0.0.1", m_service.Ports().auth, "bob", "pw2", "alice", points, &answer), 1);
        EXPECT_TRUE(answer.Granted());
        return answer;
    }

    // Members are destroyed in reverse order, m_session first, then m_service, then m_scoped, so
    // the recording sink is still in place while the session and service are torn down.
    CScopedSink m_scoped;
    TestService m_service;
    CCashSession m_session;
};

} // namespace

TEST_F(CashSessionTest, LoginAcceptedSendsCredentialsInFixedFields) {
    LogIn(false);
    auto logins = m_service.Cash().Received(kLogin);
    ASSERT_EQ(logins.size(), 1u);
    // A 32-byte login: the ID at 0 and the password at 20, zero-filled elsewhere.
    std::vector<std::uint8_t> expected(32, 0);
    std::copy_n("alice", 5, expected.begin());
    std::copy_n("pw", 2, expected.begin() + 20);
    EXPECT_EQ(logins[0].payload, expected);
    EXPECT_TRUE(m_session.IsRunning());
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
}

TEST_F(CashSessionTest, RefusedLoginEndsTheSessionAndReportsTheLoss) {
    ASSERT_EQ(m_session.SetServer("127.0.0.1", CashPort()), 0);
    const std::int8_t statuses[] = {-1, -2, -4, -128};
    // losses counts the lost 1 lines expected so far, one per refused attempt; it reaches 5 with
    // the wrong password.
    std::size_t losses = 0;
    for (std::int8_t status : statuses) {
        SCOPED_TRACE(static_cast<int>(status));
        m_service.Cash().RefuseLogin(status, "", 1);
        ASSERT_EQ(m_session.StartThread("alice", "pw"), 0);
        ASSERT_TRUE(Sink().WaitFor("lost 1", ++losses));
    }
    // A wrong password is refused by the server itself.
    ASSERT_EQ(m_session.StartThread("alice", "wrong"), 0);
    ASSERT_TRUE(Sink().WaitFor("lost 1", ++losses));
    // No refusal is reported as an accepted or as a failed login.
    EXPECT_EQ(Sink().Count("progress 4 0"), 0u);
    EXPECT_EQ(Sink().Count("progress 5 0"), 0u);
}

TEST_F(CashSessionTest, EmptyLoginAnswerIsNotAnAcceptance) {
    m_service.Cash().Faults().WithholdAnswer(kLoginAnswer);
    ASSERT_EQ(m_session.SetServer("127.0.0.1", CashPort()), 0);
    ASSERT_EQ(m_session.StartThread("alice", "pw"), 0);
    ASSERT_TRUE(m_service.Cash().WaitForLogin("alice", 20000));
    const int conn = m_service.Cash().ConnectionOf("alice");
    // An answer with an empty payload: the session ends the link and reports the loss instead of
    // taking it as acceptance.
    ASSERT_TRUE(m_service.Cash().SendRaw(conn, testservice::EncodePacket(kLoginAnswer, {})));
    ASSERT_TRUE(Sink().WaitFor("lost 1"));
    EXPECT_EQ(Sink().Count("progress 4 0"), 0u);
    EXPECT_TRUE(m_service.Cash().WaitForClosed(conn, 20000));
}

TEST_F(CashSessionTest, BothAddressesUnreachableReportsFailureThenLoss) {
    ASSERT_EQ(m_session.SetServer("127.0.0.1", ClosedPort()), 0);
    ASSERT_EQ(m_session.SetFallbackHost("127.0.0.1"), 0);
    ASSERT_EQ(m_session.StartThread("alice", "pw"), 0);
    ASSERT_TRUE(Sink().WaitFor("lost 1"));
    const auto lines = Sink().Lines();
    const auto failed = std::find(lines.begin(), lines.end(), "progress 5 0");
    ASSERT_NE(failed, lines.end());
    // The failed login is reported before the loss.
    EXPECT_LT(failed - lines.begin(), std::find(lines.begin(), lines.end(), "lost 1") - lines.begin());
}

TEST_F(CashSessionTest, ReachedAtTheFallbackAddress) {
    // Nothing listens on 127.0.0.2: the service is bound to 127.0.0.1 only.
    ASSERT_EQ(m_session.SetServer("127.0.0.2", CashPort()), 0);
    ASSERT_EQ(m_session.SetFallbackHost("127.0.0.1"), 0);
    ASSERT_EQ(m_session.StartThread("alice", "pw"), 0);
    ASSERT_TRUE(Sink().WaitFor("progress 4 0"));
    EXPECT_EQ(Sink().Count("progress 5 0"), 0u);
    // Exactly one login, made at the fallback address.
    EXPECT_EQ(m_service.Cash().LoginCount("alice"), 1u);
}

TEST_F(CashSessionTest, DropWhileLoggedInReconnectsSilentlyEachTime) {
    LogIn(true);
    // Each drop must bring another login, 2 and then 3; Sync then shows the new link carries a
    // balance round trip, with markers 222 and 333.
    for (std::size_t login = 2; login <= 3; ++login) {
        SCOPED_TRACE(login);
        ASSERT_TRUE(m_service.Cash().DropUser("alice"));
        ASSERT_TRUE(m_service.Cash().WaitUntil([&] { return m_service.Cash().LoginCount("alice") == login; }, 20000));
        ASSERT_TRUE(m_service.Cash().WaitForLogin("alice", 20000));
        Sync(static_cast<std::int64_t>(login) * 111);
    }
    // The reconnects are not announced: one accepted login in the sink, no failure and no loss.
    EXPECT_EQ(Sink().Count("progress 4 0"), 1u);
    EXPECT_EQ(Sink().Count("progress 5 0"), 0u);
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
    EXPECT_TRUE(m_session.IsRunning());
}

TEST_F(CashSessionTest, ReconnectThatCannotConnectReportsTheLoss) {
    LogIn(true);
    // With the cash server stopped, the reconnect after the drop cannot connect.
    m_service.Cash().Stop();
    ASSERT_TRUE(Sink().WaitFor("lost 1"));
    // The failed reconnect is not announced as a failed login.
    EXPECT_EQ(Sink().Count("progress 5 0"), 0u);
}

TEST_F(CashSessionTest, ReconnectDroppedBeforeTheLoginAnswerReportsTheLoss) {
    LogIn(true);
    // After the drop, the second login reaches the server (Received counts 2) but is never
    // accepted (LoginCount stays 1) before the link ends.
    m_service.Cash().Faults().DropAfterPackets(1);
    ASSERT_TRUE(m_service.Cash().DropUser("alice"));
    ASSERT_TRUE(Sink().WaitFor("lost 1"));
    EXPECT_EQ(m_service.Cash().LoginCount("alice"), 1u);
    EXPECT_EQ(m_service.Cash().Received(kLogin).size(), 2u);
    EXPECT_EQ(Sink().Count("progress 4 0"), 1u);
}

TEST_F(CashSessionTest, StopIsSilent) {
    LogIn(true);
    // StopThread ends the session without a lost 1 line and without a further login.
    m_session.StopThread();
    EXPECT_FALSE(m_session.IsRunning());
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
    EXPECT_EQ(m_service.Cash().LoginCount("alice"), 1u);
}

TEST_F(CashSessionTest, RequestsLeaveAndAnswersAreHandledWithoutWaitingForThePollPeriod) {
    // With a poll period of a minute, only the wake on queued packets and
    // arriving data can carry the login, its answer and a balance round trip.
    g_Timing.sessionPollMs = 60000;
    LogIn(false);
    Sync(77);
    m_session.StopThread(); // prompt although the poll would wait a minute
    EXPECT_FALSE(m_session.IsRunning());
}

TEST_F(CashSessionTest, KeepAlivesOnAShortenedInterval) {
    // A 20 ms keep-alive interval, so three keep-alives arrive well inside the 20 s wait, each
    // with an empty payload.
    g_Timing.cashKeepAliveMs = 20;
    LogIn(false);
    ASSERT_TRUE(m_service.Cash().WaitForPackets(kKeepAlive, 3, 20000));
    for (const auto& p : m_service.Cash().Received(kKeepAlive))
        EXPECT_TRUE(p.payload.empty());
}

TEST_F(CashSessionTest, NoKeepAliveBeforeTheInterval) {
    LogIn(false);
    Sync(5);
    // Under the default interval, no keep-alive goes out during a login and one balance round
    // trip.
    EXPECT_TRUE(m_service.Cash().Received(kKeepAlive).empty());
}

TEST_F(CashSessionTest, PointCheckAndPaymentReachTheirWaitersByTicket) {
    LogIn(true);
    // 80 points bought from bob, whose balance of 500 covers them.
    const CAuthAnswer ticket = BobBuysFromAlice(80);
    // The 64-bit ticket is split into its low and high 32 bits, which together key the waits and
    // travel as two fields.
    const auto low = static_cast<std::uint32_t>(ticket.ticket);
    const auto high = static_cast<std::uint32_t>(ticket.ticket >> 32);
    ASSERT_NE(ticket.value, 80u) << "value and points must differ to show their order";

    CRecordingWaiter check, bystander;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        ASSERT_EQ(g_PointInfoWaits.AddIfAbsent(low, high, &check), 1);
        // The bystander waits under the same low half with high + 1, so an answer must match both
        // halves to reach a waiter.
        ASSERT_EQ(g_PointInfoWaits.AddIfAbsent(low, high + 1, &bystander), 1);
    }
    ASSERT_EQ(m_session.RequestPointCheck("bob", low, high, 80, ticket.value), 0);
    ASSERT_TRUE(check.answered.Wait(std::chrono::seconds(5)));
    EXPECT_EQ(check.status.load(), 0) << "the server refused the check: fields in the wrong order?";
    EXPECT_EQ(bystander.answers.load(), 0);

    const auto sent = m_service.Cash().Received(kPointCheck);
    ASSERT_EQ(sent.size(), 1u);
    // The 36-byte point check carries low at 20, high at 24, the value at 28 and the points at 32,
    // each little-endian; since the value differs from 80, swapped fields would show.
    ASSERT_EQ(sent[0].payload.size(), 36u);
    EXPECT_EQ(U32At(sent[0].payload, 20), low);
    EXPECT_EQ(U32At(sent[0].payload, 24), high);
    EXPECT_EQ(U32At(sent[0].payload, 28), ticket.value);
    EXPECT_EQ(U32At(sent[0].payload, 32), 80u);

    CRecordingWaiter pay;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PaymentWaits.Lock());
        ASSERT_EQ(g_PaymentWaits.AddIfAbsent(low, high, &pay), 1);
    }
    // The payment moves 80 points: the waiter gets 80 and alice's new balance 1000 + 80 = 1080,
    // while bob goes from 500 to 420.
    ASSERT_EQ(m_session.RequestPayment("bob", low, high, 80, ticket.value), 0);
    ASSERT_TRUE(pay.answered.Wait(std::chrono::seconds(5)));
    EXPECT_EQ(pay.status.load(), 0);
    EXPECT_EQ(pay.pointsReceived.load(), 80u);
    EXPECT_EQ(pay.newBalance.load(), 1080);
    EXPECT_EQ(m_service.Users().Balance("bob").value_or(0), 420);
    EXPECT_EQ(check.answers.load(), 1) << "a payment answer must not reach the point-check waits";
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
}

TEST_F(CashSessionTest, RefusedPointCheckLogsAndWakesTheWaiterWithItsStatus) {
    LogIn(true);
    // The service forces status -3 on the point-check answer.
    m_service.Cash().ForceStatus(kPointCheck, -3, 1);
    CRecordingWaiter check;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        // A made-up ticket 0x11, 0x22; the refusal still reaches the waiter by that key.
        g_PointInfoWaits.AddIfAbsent(0x11, 0x22, &check);
    }
    ASSERT_EQ(m_session.RequestPointCheck("bob", 0x11, 0x22, 8, 1), 0);
    ASSERT_TRUE(check.answered.Wait(std::chrono::seconds(5)));
    EXPECT_EQ(check.status.load(), -3);
    // The refusal writes exactly one such log line.
    EXPECT_EQ(Sink().Count("log 4 인증되지 않은 결재 정보 때문에 오류가 발생했습니다. 에러 01"), 1u);
}

TEST_F(CashSessionTest, AnswerNobodyWaitsForIsDroppedAndTheSessionGoesOn) {
    LogIn(true);
    const CAuthAnswer ticket = BobBuysFromAlice(16);
    const auto low = static_cast<std::uint32_t>(ticket.ticket);
    const auto high = static_cast<std::uint32_t>(ticket.ticket >> 32);
    CRecordingWaiter check;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        g_PointInfoWaits.AddIfAbsent(low, high, &check);
    }
    ASSERT_EQ(m_session.RequestPointCheck("bob", low, high, 16, ticket.value), 0);
    ASSERT_TRUE(check.answered.Wait(std::chrono::seconds(5)));
    {
        // What the waiter does after its wait.
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        g_PointInfoWaits.Remove(low, high);
    }
    // Both answers to these two requests find no waiter and are dropped; Sync then shows the
    // session handled them and kept the link.
    ASSERT_EQ(m_session.RequestPointCheck("bob", low, high, 16, ticket.value), 0);
    ASSERT_EQ(m_session.RequestPayment("bob", 1, 2, 16, 3), 0); // nobody waits for this one either
    Sync(4321);
    // check was answered only once; the repeated answer did not reach it after Remove.
    EXPECT_EQ(check.answers.load(), 1);
    EXPECT_TRUE(m_session.IsRunning());
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
}

TEST_F(CashSessionTest, BalanceAnswerUpdatesThePointAccount) {
    LogIn(true);
    // 987654321012 needs more than 32 bits and -5 is negative, so the balance answer carries a
    // signed value wider than 32 bits.
    Sync(987654321012LL);
    Sync(-5);
}

// The handlers read 29 bytes of a point-check answer, 41 of a payment answer (points at 29,
// balance at 33) and 8 of a balance answer.
struct ShortAnswer {
    const char* name;
    std::uint16_t code;
    std::size_t size; // one byte short of what the handler reads, or empty
};

class CashShortAnswerTest : public CashSessionTest, public ::testing::WithParamInterface<ShortAnswer> {};

TEST_P(CashShortAnswerTest, EndsTheLinkAsAFailure) {
    LogIn(false);
    // A preset balance of 77 must survive: a cut balance answer is not applied.
    g_PointAccount.SetBalance(77);
    const int conn = m_service.Cash().ConnectionOf("alice");
    ASSERT_GE(conn, 0);
    // SendPacket frames the payload under the given code; the session must close the link and
    // report the loss.
    ASSERT_TRUE(m_service.Cash().SendPacket(conn, GetParam().code, std::vector<std::uint8_t>(GetParam().size, 0)));
    ASSERT_TRUE(Sink().WaitFor("lost 1"));
    EXPECT_TRUE(m_service.Cash().WaitForClosed(conn, 20000));
    EXPECT_EQ(g_PointAccount.Balance(), 77);
}

INSTANTIATE_TEST_SUITE_P(Malformed, CashShortAnswerTest,
                         ::testing::Values(ShortAnswer{"EmptyLoginAnswer", 1002, 0},
                                           ShortAnswer{"PointCheckAnswerWithoutFullTicket", 2003, 28},
                                           ShortAnswer{"EmptyPointCheckAnswer", 2003, 0},
                                           ShortAnswer{"PaymentAnswerWithoutFullBalance", 2007, 40},
                                           ShortAnswer{"PaymentAnswerWithoutPoints", 2007, 29},
                                           ShortAnswer{"BalanceOfSevenBytes", 2013, 7}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(CashSessionTest, UnknownCodesAreIgnored) {
    LogIn(false);
    const int conn = m_service.Cash().ConnectionOf("alice");
    // An unknown code is skipped without ending the link.
    ASSERT_TRUE(m_service.Cash().SendPacket(conn, 4444, {1, 2, 3}));
    // A 9-byte balance answer: its first eight bytes give 9 as a little-endian value, and the
    // trailing 0xAA is ignored.
    ASSERT_TRUE(m_service.Cash().SendPacket(conn, 2013, std::vector<std::uint8_t>{9, 0, 0, 0, 0, 0, 0, 0, 0xAA}));
    ASSERT_TRUE(WaitForBalance(9)) << "a longer balance answer is read by its first eight bytes";
    EXPECT_EQ(Sink().Count("lost 1"), 0u);
}

TEST(CashSessionSingletonTest, CreatedOnceAndDestroyed) {
    // Requires that no session exists yet; a second Create returns the same one, and Destroy
    // clears the global.
    ASSERT_EQ(g_pCashSession, nullptr);
    CCashSession* first = CreateCashSession();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(CreateCashSession(), first);
    EXPECT_EQ(g_pCashSession, first);
    DestroyCashSession();
    EXPECT_EQ(g_pCashSession, nullptr);
}

namespace {

// A bare listener on 127.0.0.1 standing in for the cash server, so the test
// drives the session's polls itself.
class CRawCashServer {
public:
    CRawCashServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port is left 0 so the system picks a free loopback port, which getsockname reads
        // back; port stays 0 if any step fails, and SetUp asserts against that.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(m_listen, 4) == 0 && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~CRawCashServer() {
        if (peer >= 0)
            ::close(peer);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool Accept() {
        // Waits up to 5 s for the session's connection and keeps it as peer.
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error rather than a signal; success
        // means the whole buffer went out in one send.
        return ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<long>(bytes.size());
    }
    // Every packet that arrives until `count` came (or nothing more does).
    std::vector<velodar::testservice::Packet> Read(std::size_t count) {
        // Packets already assembled are taken before more is read. A read that waits 5 s for
        // nothing, or sees the peer close, ends the loop, so fewer than count may come back.
        velodar::testservice::PacketAssembler assembler;
        std::vector<velodar::testservice::Packet> out;
        velodar::testservice::Packet packet;
        while (out.size() < count) {
            while (assembler.Next(&packet) == velodar::testservice::PacketAssembler::Result::Packet)
                out.push_back(packet);
            if (out.size() >= count)
                break;
            pollfd p{peer, POLLIN, 0};
            std::uint8_t buf[4096];
            const long n = ::poll(&p, 1, 5000) == 1 ? ::recv(peer, buf, sizeof buf, 0) : 0;
            if (n <= 0)
                break;
            assembler.Feed(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    std::uint16_t port = 0;
    int peer = -1;

private:
    int m_listen = -1;
};

std::vector<std::uint8_t> TicketAnswer(std::int8_t status, std::uint32_t low, std::uint32_t high, bool payment) {
    // Status at 0, then the ticket's low half at 21 and high half at 25, little-endian. A
    // point-check answer ends there at 29 bytes; a payment answer adds points at 29 and the new
    // balance at 33, 41 bytes in all.
    std::vector<std::uint8_t> p(payment ? 41 : 29, 0);
    p[0] = static_cast<std::uint8_t>(status);
    for (int i = 0; i < 4; ++i) {
        p[21 + i] = static_cast<std::uint8_t>(low >> (8 * i));
        p[25 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    if (payment) {
        p[29] = 24;  // points received
        p[33] = 0x10; // new balance 0x0110
        p[34] = 0x01;
    }
    return p;
}

class CashSessionPollTest : public ::testing::Test {
protected:
    // The session runs no thread here: it is connected directly, and the test calls its receive
    // and flush steps itself.
    void SetUp() override {
        g_Timing.sessionPollMs = 2;
        ASSERT_NE(server.port, 0);
        ASSERT_EQ(session.SetServer("127.0.0.1", server.port), 0);
        ASSERT_EQ(session.ConnectTcpMs("127.0.0.1", server.port, 2000), 0);
        ASSERT_TRUE(server.Accept());
    }
    void TearDown() override {
        session.Close();
        // Waits added by a test would otherwise stay in the globals for the next one.
        g_PointInfoWaits.RemoveAll();
        g_PaymentWaits.RemoveAll();
        g_Timing.Reset();
    }

    CRawCashServer server;
    CCashSession session;
};

} // namespace

TEST_F(CashSessionPollTest, AnswersThatArriveInOneReadAreAllHandledOnOnePoll) {
    CRecordingWaiter first, second, payment;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        ASSERT_EQ(g_PointInfoWaits.AddIfAbsent(1, 2, &first), 1);
        ASSERT_EQ(g_PointInfoWaits.AddIfAbsent(3, 4, &second), 1);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_PaymentWaits.Lock());
        ASSERT_EQ(g_PaymentWaits.AddIfAbsent(5, 6, &payment), 1);
    }
    // Three answers in one buffer: a check for ticket 1, 2 with status 0, a payment for 5, 6, and
    // a check for 3, 4 with status -2.
    std::vector<std::uint8_t> wire = velodar::testservice::EncodePacket(2003, TicketAnswer(0, 1, 2, false));
    for (const auto& more : {velodar::testservice::EncodePacket(2007, TicketAnswer(0, 5, 6, true)),
                             velodar::testservice::EncodePacket(2003, TicketAnswer(-2, 3, 4, false))})
        wire.insert(wire.end(), more.begin(), more.end());
    ASSERT_TRUE(server.Write(wire)); // one segment
    ASSERT_EQ(session.WaitReadableMs(5000), 1);
    // A single RecvPoll must dispatch every packet already read, not only the first.
    EXPECT_EQ(session.RecvPoll(), 0);
    EXPECT_EQ(first.answers.load(), 1);
    EXPECT_EQ(first.status.load(), 0);
    EXPECT_EQ(second.answers.load(), 1);
    EXPECT_EQ(second.status.load(), -2);
    EXPECT_EQ(payment.answers.load(), 1);
    EXPECT_EQ(payment.pointsReceived.load(), 24u);
    EXPECT_EQ(payment.newBalance.load(), 0x0110);
}

TEST_F(CashSessionPollTest, AFullSendRingMakesAPointCheckOrPaymentWaitNotFail) {
    int queued = 0;
    // A ticket request is 40 bytes on the wire: the 2048-byte ring takes 51.
    while (session.SendRingFree() >= 40) {
        ASSERT_EQ(session.RequestPointCheck("bob", static_cast<std::uint32_t>(queued), 0, 8, 1), 0);
        ++queued;
    }
    // 51 × 40 = 2040 bytes, leaving 8 free, less than one more request.
    EXPECT_EQ(queued, 51);
    // Two more requests, each on its own thread, find the ring full and must block rather than
    // return an error.
    auto check = std::async(std::launch::async, [&] { return session.RequestPointCheck("bob", 1000, 0, 8, 1); });
    auto pay = std::async(std::launch::async, [&] { return session.RequestPayment("bob", 2000, 0, 16, 1); });
    // Nothing flushes the ring yet: both senders are still waiting.
    EXPECT_EQ(check.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(pay.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The session thread's flush makes room; both go out.
    for (int i = 0; i < 100 && (check.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready ||
                                pay.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready);
         ++i)
        ASSERT_EQ(session.FlushSend(), 0);
    ASSERT_EQ(check.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(pay.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(check.get(), 0);
    EXPECT_EQ(pay.get(), 0);
    // Sends what the two late requests queued after the loop's last flush.
    ASSERT_EQ(session.FlushSend(), 0);
    // All 53 requests reach the server: 52 point checks and the one payment.
    const auto got = server.Read(static_cast<std::size_t>(queued + 2));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(queued + 2));
    int checks = 0, payments = 0;
    for (const auto& p : got) {
        checks += p.code == kPointCheck;
        payments += p.code == kPayment;
    }
    EXPECT_EQ(checks, queued + 1);
    EXPECT_EQ(payments, 1);
}
