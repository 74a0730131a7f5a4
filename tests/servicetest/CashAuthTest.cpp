// Tickets from the authentication server, point checks and payments at the
// cash server, and their refusals.

#include "ServiceFixture.h"
#include "service/ServiceCodes.h"
#include "service/Wire.h"

namespace velodar::testservice {
namespace {

using Bytes = std::vector<uint8_t>;

struct Reply {
    int8_t status = 1;
    // Starts at 1, a status the tests never see the server send, so a reply that never came, or
    // came with another code or size, reads as 1 rather than as success (0) or a refusal
    // (negative).
    uint64_t ticket = 0;
    // Echoed back unchanged in every ticket request that should pass; RefusesBadTickets adds one
    // to it to get a refusal.
    uint32_t value = 0;
};

class CashAuthTest : public ServiceFixture {
protected:
    // One request on a fresh connection, as the downloading side makes it.
    Reply RequestTicket(const std::string& own, const std::string& password, const std::string& owner,
                        uint32_t points) {
        // Opens a new connection to the auth port on each call, so no two requests share a link.
        RawClient c;
        Reply reply;
        // A failed connect returns the default reply, status 1.
        if (!c.Connect(service.Ports().auth))
            return reply;
        // The request is a 20-byte own id, a 12-byte password, a 20-byte owner and the 4-byte
        // points: 56 bytes. That is one more than the 55-byte short ticket request in
        // MalformedOrEarlyRequestsEndTheConnection.
        WireWriter w;
        w.Text(own, 20);
        w.Text(password, 12);
        w.Text(owner, 20);
        w.U32(points);
        Packet p;
        // A failed send or receive, another answer code, or any size but 13 (1 status + 8 ticket +
        // 4 value) leaves the reply at its defaults instead of reading the payload.
        if (!c.SendPacket(code::kLogin, w.Take()) || !c.RecvPacket(&p) || p.code != code::kLoginAnswer ||
            p.payload.size() != 13)
            return reply;
        WireReader r(p.payload);
        reply.status = r.I8();
        reply.ticket = r.U64();
        reply.value = r.U32();
        return reply;
    }

    // Builds the 36-byte body shared by point check and payment: a 20-byte downloader id, the
    // ticket as two 32-bit words, the value and the points. RefusesBadTickets sends the same bytes
    // as both requests.
    static Bytes TicketRequest(const std::string& downloader, uint64_t ticket, uint32_t value, uint32_t points) {
        WireWriter w;
        w.Text(downloader, 20);
        // Low word first, then high: ticket 0x0000000500000007 goes out as 7 then 5, and the
        // swapped case sends them the other way round.
        w.U32(static_cast<uint32_t>(ticket));
        w.U32(static_cast<uint32_t>(ticket >> 32));
        w.U32(value);
        w.U32(points);
        return w.Take();
    }

    // The cash server's answer to a point check or a payment; received and balance are read only
    // for payments and stay 0 otherwise.
    struct CashAnswer {
        int8_t status = 1;
        std::string id;
        uint64_t ticket = 0;
        uint32_t received = 0;
        int64_t balance = 0;
    };

    // Sends one request on a cash link that is already logged in and waits for the answer code
    // that belongs to it. A failed send or receive returns status 1 with every other field empty.
    static CashAnswer Ask(RawClient& c, uint16_t request, const Bytes& payload) {
        CashAnswer a;
        // Any request other than a point check is treated as a payment here.
        const uint16_t answer = request == code::kPointCheck ? code::kPointCheckAnswer : code::kPaymentAnswer;
        Packet p;
        if (!c.SendPacket(request, payload) || !c.RecvPacketWithCode(answer, &p))
            return a;
        // A point-check answer is 1 + 20 + 8 = 29 bytes; a payment adds the 4-byte received count
        // and the 8-byte balance, 41 in all.
        EXPECT_EQ(p.payload.size(), request == code::kPointCheck ? 29u : 41u);
        WireReader r(p.payload);
        a.status = r.I8();
        a.id = r.Text(20);
        a.ticket = r.U64();
        if (request == code::kPayment) {
            a.received = r.U32();
            a.balance = r.I64();
        }
        return a;
    }
};

// alice (1000 points) gets a ticket for up to 80 points to pay bob (50 points). Paying 72 leaves
// alice at 928 and bob at 122. A second payment with the same ticket is refused with -3 and moves
// nothing.
TEST_F(CashAuthTest, TicketIsCheckedAndPaidOnce) {
    Reply t = RequestTicket("alice", "secret12", "bob", 80);
    ASSERT_EQ(t.status, 0);
    EXPECT_NE(t.ticket >> 32, 0u) << "both words of the ticket matter";
    EXPECT_NE(t.ticket & 0xFFFFFFFFu, 0u);

    RawClient owner;
    ASSERT_EQ(CashLogin(owner, "bob", "pw-bob"), 0);
    // The point check names all 80 issued points and pays nothing; alice's balance is first looked
    // at after the payment.
    CashAnswer check = Ask(owner, code::kPointCheck, TicketRequest("alice", t.ticket, t.value, 80));
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.ticket, t.ticket);
    EXPECT_EQ(check.id, "alice");

    // 72 is below the 80 issued, so a payment may take less than the ticket allows.
    CashAnswer paid = Ask(owner, code::kPayment, TicketRequest("alice", t.ticket, t.value, 72));
    EXPECT_EQ(paid.status, 0);
    EXPECT_EQ(paid.ticket, t.ticket);
    EXPECT_EQ(paid.received, 72u);
    EXPECT_EQ(paid.balance, 50 + 72) << "the owner's new balance";
    EXPECT_EQ(service.Users().Balance("alice"), 1000 - 72);

    CashAnswer again = Ask(owner, code::kPayment, TicketRequest("alice", t.ticket, t.value, 72));
    EXPECT_EQ(again.status, -3);
    EXPECT_EQ(again.received, 0u);
    EXPECT_EQ(service.Users().Balance("alice"), 1000 - 72);

    // The balance request has an empty body; it is answered on the same link with bob's 122 as a
    // signed 64-bit value.
    ASSERT_TRUE(owner.SendPacket(code::kBalanceRequest, {}));
    Packet p;
    ASSERT_TRUE(owner.RecvPacketWithCode(code::kBalance, &p));
    EXPECT_EQ(WireReader(p.payload).I64(), 122);
}

// One valid 80-point ticket from alice to bob is sent with one field wrong at a time, over bob's
// link or carol's. Both the point check and the payment must refuse each case with the same
// status.
TEST_F(CashAuthTest, RefusesBadTickets) {
    Reply t = RequestTicket("alice", "secret12", "bob", 80);
    ASSERT_EQ(t.status, 0);
    RawClient owner, other;
    ASSERT_EQ(CashLogin(owner, "bob", "pw-bob"), 0);
    ASSERT_EQ(CashLogin(other, "carol", "pw-carol"), 0);

    // Swaps the two 32-bit halves, so the same words arrive in the other order.
    const uint64_t swapped = (t.ticket << 32) | (t.ticket >> 32);
    struct Case {
        const char* name;
        RawClient* client;
        Bytes payload;
        int8_t status;
    } cases[] = {
        {"words swapped", &owner, TicketRequest("alice", swapped, t.value, 80), -1},
        {"wrong value", &owner, TicketRequest("alice", t.ticket, t.value + 1, 80), -1},
        {"wrong downloader", &owner, TicketRequest("carol", t.ticket, t.value, 80), -1},
        {"another owner", &other, TicketRequest("alice", t.ticket, t.value, 80), -2},
        {"more than issued", &owner, TicketRequest("alice", t.ticket, t.value, 81), -5},
    };
    // Each of the five cases is tried as both request kinds, ten requests in all. alice still
    // holding 1000 afterwards shows that none of them paid.
    for (const Case& c : cases)
        for (uint16_t request : {code::kPointCheck, code::kPayment})
            EXPECT_EQ(Ask(*c.client, request, c.payload).status, c.status) << c.name << " " << request;
    EXPECT_EQ(service.Users().Balance("alice"), 1000);

    // Points spent elsewhere after the ticket was issued.
    service.Users().SetBalance("alice", 10);
    // With alice down to 10 points, the otherwise valid 80-point payment is refused with -4, so
    // points are checked again when paying.
    EXPECT_EQ(Ask(owner, code::kPayment, TicketRequest("alice", t.ticket, t.value, 80)).status, -4);
}

// bob holds 50 points: 51 is refused with -4 and 50 is granted, so the whole balance may be
// ticketed.
TEST_F(CashAuthTest, AuthenticationStatuses) {
    EXPECT_EQ(RequestTicket("bob", "pw-bob", "alice", 51).status, -4) << "not enough points";
    EXPECT_EQ(RequestTicket("bob", "pw-bob", "alice", 50).status, 0);
    // -3 for a wrong password, -5 for an owner id the service does not know.
    EXPECT_EQ(RequestTicket("bob", "wrong", "alice", 1).status, -3);
    EXPECT_EQ(RequestTicket("bob", "pw-bob", "nobody", 1).status, -5);
    // Each forced status covers only the next request (count 1) and comes back with ticket 0.
    for (int8_t forced : {int8_t(-1), int8_t(-2), int8_t(-4)}) {
        service.Auth().ForceStatus(forced, 1);
        Reply r = RequestTicket("alice", "secret12", "bob", 1);
        EXPECT_EQ(r.status, forced);
        EXPECT_EQ(r.ticket, 0u);
    }
    EXPECT_EQ(RequestTicket("alice", "secret12", "bob", 1).status, 0) << "the forced status was for one request";
    // Two tickets exist: bob's 50-point one and the last one from alice. Refusals, forced or not,
    // issue none.
    EXPECT_EQ(service.Tickets().All().size(), 2u);
}

TEST_F(CashAuthTest, ForcedCashStatusChangesNothing) {
    // The forced -1 covers one point check only; the same ticket then checks out with 0, so the
    // forced answer did not use it up.
    Reply t = RequestTicket("alice", "secret12", "bob", 8);
    RawClient owner;
    ASSERT_EQ(CashLogin(owner, "bob", "pw-bob"), 0);
    service.Cash().ForceStatus(code::kPointCheck, -1, 1);
    EXPECT_EQ(Ask(owner, code::kPointCheck, TicketRequest("alice", t.ticket, t.value, 8)).status, -1);
    EXPECT_EQ(Ask(owner, code::kPointCheck, TicketRequest("alice", t.ticket, t.value, 8)).status, 0);
}

// A wrong password gives -2 with no script. RefuseLogin(-1, "alice", 1) then refuses the right
// password once. The refused logins leave alice logged out and are not counted, so exactly one
// login is recorded.
TEST_F(CashAuthTest, CashLoginRefusals) {
    RawClient a, b, c;
    EXPECT_EQ(CashLogin(a, "alice", "nope"), -2);
    service.Cash().RefuseLogin(-1, "alice", 1);
    EXPECT_EQ(CashLogin(b, "alice", "secret12"), -1);
    EXPECT_FALSE(service.Cash().IsLoggedIn("alice"));
    EXPECT_EQ(CashLogin(c, "alice", "secret12"), 0);
    EXPECT_TRUE(service.Cash().IsLoggedIn("alice"));
    EXPECT_EQ(service.Cash().LoginCount("alice"), 1u);
}

TEST_F(CashAuthTest, MalformedOrEarlyRequestsEndTheConnection) {
    struct Case {
        const char* name;
        uint16_t server; // 0 cash, 1 auth
        // When set, the case first logs bob in on the cash server, whatever server says.
        bool login;
        uint16_t code;
        Bytes payload;
    } cases[] = {
        {"short cash login", 0, false, code::kLogin, Bytes(31, 0)},
        {"check before login", 0, false, code::kPointCheck, Bytes(36, 0)},
        {"short payment", 0, true, code::kPayment, Bytes(35, 0)},
        {"balance with payload", 0, true, code::kBalanceRequest, Bytes{1}},
        {"short ticket request", 1, false, code::kLogin, Bytes(55, 0)},
    };
    // Every case uses a new connection, and the server must close it instead of answering. The
    // short cases are one byte under the full body: a 35-byte payment against 36, a 55-byte ticket
    // request against 56. The check before login carries the full 36 bytes, so only the missing
    // login ends it. A balance request must be empty.
    for (const Case& c : cases) {
        RawClient client;
        if (c.login)
            ASSERT_EQ(CashLogin(client, "bob", "pw-bob"), 0) << c.name;
        else
            ASSERT_TRUE(client.Connect(c.server == 0 ? service.Ports().cash : service.Ports().auth));
        ASSERT_TRUE(client.SendPacket(c.code, c.payload));
        EXPECT_TRUE(client.WaitClosed()) << c.name;
    }
}

// DropUser closes alice's cash link from the service side. The client sees the close first; the
// logged-in state is polled until it clears.
TEST_F(CashAuthTest, DropsACashUserNow) {
    RawClient a;
    ASSERT_EQ(CashLogin(a, "alice", "secret12"), 0);
    ASSERT_TRUE(service.Cash().DropUser("alice"));
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(service.Cash().WaitUntil([&] { return !service.Cash().IsLoggedIn("alice"); }, 20000));
}

} // namespace
} // namespace velodar::testservice
