// The payment-ticket client against the test service's authentication
// server on 127.0.0.1, and against answers scripted byte by byte.

#include "engine/session/AuthClient.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SessionTestSupport.h"
#include "engine/core/EngineTiming.h"
#include "service/Framing.h"
#include "service/TestService.h"

using namespace velodar;
using namespace velodar::test;
using velodar::testservice::TestService;

namespace {

// Packet codes of the ticket request and of the server's answer to it.
constexpr std::uint16_t kRequest = 1001;
constexpr std::uint16_t kAnswer = 1002;

class AuthClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A generous connect wait for the loopback service; TearDown's g_Timing.Reset() undoes
        // this and any timing a test changes.
        g_Timing.authConnectTimeoutMs = 2000;
        ASSERT_TRUE(m_service.Start());
        // The last argument is the user's starting balance; bob's 500 is what makes the 501-point
        // request fail below.
        m_service.AddUser("alice", "pw", 1000);
        m_service.AddUser("bob", "pw2", 500);
    }
    void TearDown() override {
        m_client.Close();
        m_service.Stop();
        g_Timing.Reset();
    }
    std::uint16_t AuthPort() { return m_service.Ports().auth; }

    // Sends the request by hand, holds back the server's own answer and
    // returns the connection, so the test can answer in its place.
    int RequestWithAnswerWithheld() {
        // The service holds back its own answer, so the only answer the client sees is one the
        // test sends with SendRaw.
        m_service.Auth().Faults().WithholdAnswer(kAnswer);
        EXPECT_EQ(m_client.Open("127.0.0.1", AuthPort()), 0);
        EXPECT_EQ(m_client.Request("bob", "pw2", "alice", 8), 1);
        // Once the service has received the request, the client's connection exists; the newest
        // connection is taken as the client's, and -1 stands for none.
        EXPECT_TRUE(m_service.Auth().WaitForPackets(kRequest, 1, 20000));
        const auto connections = m_service.Auth().Connections();
        return connections.empty() ? -1 : connections.back().id;
    }

    TestService m_service;
    CAuthClient m_client;
};

} // namespace

TEST_F(AuthClientTest, ObtainsATicketWithTheRequestLaidOutAsFixedFields) {
    // The largest positive 32-bit balance keeps bob's balance from limiting the ticket.
    ASSERT_TRUE(m_service.Users().SetBalance("bob", 0x7FFFFFFF));
    CAuthAnswer answer;
    ASSERT_EQ(m_client.Obtain("127.0.0.1", AuthPort(), "bob", "pw2", "alice", 0x01020304, &answer), 1);
    EXPECT_TRUE(answer.Granted());
    EXPECT_EQ(answer.status, 0);
    const auto tickets = m_service.Tickets().All();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(answer.ticket, tickets[0].number);
    EXPECT_EQ(answer.value, tickets[0].value);
    EXPECT_EQ(tickets[0].payer, "bob");
    EXPECT_EQ(tickets[0].payee, "alice");

    const auto requests = m_service.Auth().Received(kRequest);
    ASSERT_EQ(requests.size(), 1u);
    // The request is 56 bytes: the payer at 0, the password at 20, the payee at 32 and the points
    // at 52 as a little-endian 32-bit value, so 0x01020304 goes out as 04 03 02 01. Unused bytes
    // stay zero.
    std::vector<std::uint8_t> expected(56, 0);
    std::copy_n("bob", 3, expected.begin());
    std::copy_n("pw2", 3, expected.begin() + 20);
    std::copy_n("alice", 5, expected.begin() + 32);
    expected[52] = 0x04;
    expected[53] = 0x03;
    expected[54] = 0x02;
    expected[55] = 0x01;
    EXPECT_EQ(requests[0].payload, expected);
    EXPECT_FALSE(m_client.IsOpen()) << "the conversation is one request";
}

TEST_F(AuthClientTest, EachRefusalStatusGivesItsText) {
    struct Case {
        std::int8_t status;
        const char* text;
    };
    const Case cases[] = {
        {-4, "포인트가 모자랍니다."},
        {-2, "인증서버(AS)의 DB서비스 장애입니다."},
        {-1, "인증서버(AS)의 DB서비스 장애입니다."},
        {-3, ""},
        {-5, ""},
        {-128, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // The forced status is set again for every case.
        m_service.Auth().ForceStatus(c.status, 1);
        CAuthAnswer answer;
        ASSERT_EQ(m_client.Obtain("127.0.0.1", AuthPort(), "bob", "pw2", "alice", 8, &answer), 1);
        EXPECT_FALSE(answer.Granted());
        // answer.status is a byte, so each negative status reads back as its unsigned form, -4 as
        // 252. RefusalText takes that byte, -1 and -2 share one text, and every other value, 0
        // included, maps to an empty string.
        EXPECT_EQ(answer.status, static_cast<std::uint8_t>(c.status));
        EXPECT_STREQ(CAuthClient::RefusalText(answer.status), c.text);
    }
    EXPECT_STREQ(CAuthClient::RefusalText(0), "");
}

TEST_F(AuthClientTest, TooFewPointsIsRefusedByTheServer) {
    CAuthAnswer answer;
    // 501 points against bob's balance of 500 are refused with 252, the byte form of -4.
    ASSERT_EQ(m_client.Obtain("127.0.0.1", AuthPort(), "bob", "pw2", "alice", 501, &answer), 1);
    EXPECT_EQ(answer.status, 252);
    EXPECT_STREQ(CAuthClient::RefusalText(answer.status), "포인트가 모자랍니다.");
}

TEST_F(AuthClientTest, UnreachableServerIsAServiceFailure) {
    CAuthAnswer answer;
    // Preset to a value no answer here carries, to show that a failed Obtain writes nothing into
    // it.
    answer.status = 99;
    EXPECT_EQ(m_client.Obtain("127.0.0.1", ClosedPort(), "bob", "pw2", "alice", 8, &answer), 0);
    EXPECT_EQ(answer.status, 99) << "a failed conversation leaves the answer alone";
    EXPECT_STREQ(CAuthClient::ServiceFailureText(), "인증서버(AS)의 서비스 장애입니다.");
}

TEST_F(AuthClientTest, NoAnswerWithinTheWaitFails) {
    // A 100 ms wait for the withheld answer makes Obtain return 0 quickly.
    g_Timing.authReplyTimeoutMs = 100;
    m_service.Auth().Faults().WithholdAnswer(kAnswer);
    CAuthAnswer answer;
    EXPECT_EQ(m_client.Obtain("127.0.0.1", AuthPort(), "bob", "pw2", "alice", 8, &answer), 0);
}

TEST_F(AuthClientTest, AnswerWithAnotherCodeFails) {
    const int conn = RequestWithAnswerWithheld();
    // The payload has the right length of 13 bytes, so the answer fails on its code alone.
    ASSERT_TRUE(m_service.Auth().SendRaw(conn, testservice::EncodePacket(9999, std::vector<std::uint8_t>(13, 0))));
    std::uint8_t status = 0;
    std::uint64_t ticket = 0;
    std::uint32_t value = 0;
    EXPECT_EQ(m_client.Reply(&status, &ticket, &value), 0);
}

TEST_F(AuthClientTest, LongerAnswerYieldsExactlyItsFirstThirteenBytes) {
    const int conn = RequestWithAnswerWithheld();
    // Status at 0, the ticket as a little-endian 64-bit value in bytes 1 to 8, and the value as a
    // little-endian 32-bit value in bytes 9 to 12. The 27 bytes of 0xEE after them are ignored, so
    // bytes 01 to 08 give 0x0807060504030201.
    std::vector<std::uint8_t> payload = {0x05, 1, 2, 3, 4, 5, 6, 7, 8, 0xA1, 0xB2, 0xC3, 0xD4};
    payload.resize(40, 0xEE);
    ASSERT_TRUE(m_service.Auth().SendRaw(conn, testservice::EncodePacket(kAnswer, payload)));
    std::uint8_t status = 0;
    std::uint64_t ticket = 0;
    std::uint32_t value = 0;
    ASSERT_EQ(m_client.Reply(&status, &ticket, &value), 1);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ticket, 0x0807060504030201ULL);
    EXPECT_EQ(value, 0xD4C3B2A1u);
}

TEST_F(AuthClientTest, CutAnswerIsNotAGrant) {
    const int conn = RequestWithAnswerWithheld();
    // Twelve bytes are one short of the 13 an answer needs; Reply returns 0 without touching
    // status, which keeps its 7.
    ASSERT_TRUE(m_service.Auth().SendRaw(conn, testservice::EncodePacket(kAnswer, std::vector<std::uint8_t>(12, 0))));
    std::uint8_t status = 7;
    EXPECT_EQ(m_client.Reply(&status, nullptr, nullptr), 0);
    EXPECT_EQ(status, 7);
}

TEST_F(AuthClientTest, OverLongLengthFails) {
    const int conn = RequestWithAnswerWithheld();
    // A header announcing 16381 payload bytes, more than any sender puts in a packet.
    ASSERT_TRUE(m_service.Auth().SendRaw(conn, {0xFD, 0x3F, 0x00, 0x00}));
    EXPECT_EQ(m_client.Reply(nullptr, nullptr, nullptr), 0);
}

TEST_F(AuthClientTest, IdWithoutACp949FormIsNotSent) {
    ASSERT_EQ(m_client.Open("127.0.0.1", AuthPort()), 0);
    // The payee, the third argument, has no CP949 form, so Request returns 0.
    EXPECT_EQ(m_client.Request("bob", "pw2", "\xF0\x9F\x98\x80", 8), 0);
}
