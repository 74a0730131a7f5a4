// The list server driven by raw clients: logins (by hand-written bytes and
// by each refusal), the server list and its pages, notes, notices.

#include "ServiceFixture.h"
#include "service/PasswordCipher.h"
#include "service/ServiceCodes.h"
#include "service/Wire.h"

namespace velodar::testservice {
namespace {

using Bytes = std::vector<uint8_t>;

// Scrambles by hand, apart from the service's own framing.
Bytes HandFrame(uint8_t lengthLow, uint8_t lengthHigh, uint8_t codeLow, uint8_t codeHigh, const Bytes& payload) {
    // The header bytes are taken as given, so the caller supplies the code already combined with
    // the length's low byte. Each payload byte becomes ~(b ^ lengthLow).
    Bytes wire = {lengthLow, lengthHigh, codeLow, codeHigh};
    for (uint8_t b : payload)
        wire.push_back(static_cast<uint8_t>(~(b ^ lengthLow)));
    return wire;
}

class ListServerTest : public ServiceFixture {};

TEST_F(ListServerTest, HandWrittenLoginIsAcceptedAndFollowedByTheAccountRecord) {
    // A 115-byte login record built by hand at the offsets LaysOutEveryFieldAtItsOffset checks.
    Bytes record(115, 0);
    record[0] = 7; // version 7
    const char id[] = "alice";
    const char pw[] = "secret12";
    std::copy(id, id + 5, record.begin() + 4);
    std::copy(pw, pw + 8, record.begin() + 24);
    // The same 12 bytes the PasswordCipher test expects for "secret12" under the default pass
    // phrase.
    const Bytes cipher = {0xFC, 0xAF, 0xA0, 0xCE, 0x8F, 0x47, 0xD0, 0xFB, 0x05, 0xDD, 0x7D, 0x48};
    std::copy(cipher.begin(), cipher.end(), record.begin() + 36);
    record[48] = 0x1F; // TCP 8080 in network order
    record[49] = 0x90;
    record[50] = 0x1F; // UDP 8081
    record[51] = 0x91;
    // The data group byte, which shows up as the list entry's category.
    record[52] = 2;
    record[53] = 'T';
    record[107] = 1;
    // Low byte of the little-endian response time, read back as 42.
    record[111] = 42;

    RawClient client;
    ASSERT_TRUE(client.Connect(service.Ports().list));
    // 115 = 0x73; code 1001 = 0x03E9 -> E9^73 = 9A, 03.
    Bytes wire = HandFrame(0x73, 0x00, 0x9A, 0x03, record);
    // The first payload byte comes from record[0] = 7: ~(7 ^ 0x73) = ~0x74 = 0x8B.
    ASSERT_EQ(Bytes(wire.begin(), wire.begin() + 5), (Bytes{0x73, 0x00, 0x9A, 0x03, 0x8B}));
    ASSERT_TRUE(client.Send(wire));

    // Length 1, code 1002 = 0x03EA ^ 0x01, status 0 as ~(0 ^ 1).
    Bytes answer;
    ASSERT_TRUE(client.RecvExact(5, &answer));
    EXPECT_EQ(answer, (Bytes{0x01, 0x00, 0xEB, 0x03, 0xFE}));

    Packet account;
    ASSERT_TRUE(client.RecvPacket(&account));
    EXPECT_EQ(account.code, code::kAccountRecord);
    // The account record is a 20-byte id, an 8-byte balance, a 4-byte age and more;
    // PushesNoticesNotesAndBalances reads warnings at 36.
    ASSERT_EQ(account.payload.size(), 48u);
    WireReader r(account.payload);
    r.Bytes(20);
    EXPECT_EQ(r.I64(), 1000);
    EXPECT_EQ(r.U32(), 20u); // age

    // Waits until the server has recorded the login before reading what it saw.
    ASSERT_TRUE(service.List().WaitForLogin("alice", 20000));
    auto seen = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->version, 7u);
    EXPECT_EQ(seen->tcpPort, 8080);
    EXPECT_EQ(seen->udpPort, 8081);
    EXPECT_EQ(seen->udpReachable, 1u);
    EXPECT_EQ(seen->udpResponseMs, 42);
    auto logged = service.List().Received(code::kLogin);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].payload, record) << "the record is kept byte for byte";

    // The list entry carries the connection's real address and the record's ports.
    auto list = service.List().ServerList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].userId, "alice");
    EXPECT_EQ(list[0].ipv4, 0x7F000001u);
    EXPECT_EQ(list[0].tcpPort, 8080);
    EXPECT_EQ(list[0].udpPort, 8081);
    EXPECT_EQ(list[0].category, 2);
    EXPECT_EQ(list[0].title, "T");
}

// One login attempt: what arrange scripts on the service first, the id and password tried, and the
// status ListLogin must return.
struct RefusalCase {
    const char* name;
    int expected;
    std::function<void(TestService&)> arrange;
    const char* id;
    const char* password;
};

class ListLoginStatus : public ServiceFixture, public ::testing::WithParamInterface<RefusalCase> {};

// A status of 0 or more must leave the user online and as the only list entry; a refusal leaves
// the list empty.
TEST_P(ListLoginStatus, AnswersTheStatus) {
    const RefusalCase& c = GetParam();
    if (c.arrange)
        c.arrange(service);
    RawClient client;
    EXPECT_EQ(ListLogin(client, c.id, c.password), c.expected);
    EXPECT_EQ(service.List().IsOnline(c.id), c.expected >= 0);
    EXPECT_EQ(service.List().ServerList().size(), c.expected >= 0 ? 1u : 0u);
}

// A scripted refusal with no user name applies to any login; one with a name applies only to that
// user, so a refusal aimed at bob lets alice in. An unknown user, a wrong password and a server
// pass phrase that differs from the client's all answer -2. A required version the record does not
// carry answers -4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListLoginStatus,
    ::testing::Values(
        RefusalCase{"Accepted", 0, nullptr, "alice", "secret12"},
        RefusalCase{"ScriptedMinus1", -1, [](TestService& s) { s.List().RefuseLogin(-1); }, "alice", "secret12"},
        RefusalCase{"ScriptedMinus2", -2, [](TestService& s) { s.List().RefuseLogin(-2, "alice"); }, "alice",
                    "secret12"},
        RefusalCase{"ScriptedMinus3", -3, [](TestService& s) { s.List().RefuseLogin(-3); }, "alice", "secret12"},
        RefusalCase{"ScriptedMinus4", -4, [](TestService& s) { s.List().RefuseLogin(-4); }, "alice", "secret12"},
        RefusalCase{"ScriptedForOtherUserOnly", 0, [](TestService& s) { s.List().RefuseLogin(-1, "bob"); }, "alice",
                    "secret12"},
        RefusalCase{"WrongPassword", -2, nullptr, "alice", "wrong"},
        RefusalCase{"UnknownUser", -2, nullptr, "mallory", "secret12"},
        RefusalCase{"WrongVersion", -4, [](TestService& s) { s.List().SetRequiredVersion(99); }, "alice",
                    "secret12"},
        RefusalCase{"WrongPassPhrase", -2, [](TestService& s) { s.List().SetPassPhrase("other"); }, "alice",
                    "secret12"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

TEST_F(ListServerTest, ScriptedRefusalLastsForItsCount) {
    // An empty user with count 1 refuses the next login of anyone, once. Both attempts are kept in
    // order in LoginStatuses.
    service.List().RefuseLogin(-1, "", 1);
    RawClient first, second;
    EXPECT_EQ(ListLogin(first, "alice", "secret12"), -1);
    EXPECT_EQ(ListLogin(second, "alice", "secret12"), 0);
    EXPECT_EQ(service.List().LoginStatuses("alice"), (std::vector<int8_t>{-1, 0}));
}

TEST_F(ListServerTest, SecondLoginOfAnOnlineIdIsRefusedOrKicksTheFirst) {
    RawClient first, second, third;
    ASSERT_EQ(ListLogin(first, "alice", "secret12"), 0);
    // By default, a second login of an id already online is refused with -3 and the first login
    // stays.
    EXPECT_EQ(ListLogin(second, "alice", "secret12"), -3);

    // With KickOld the new login wins. The first connection gets notice 0xFFFFFFFF, the list keeps
    // one alice, and she now belongs to the newest connection.
    service.List().SetDuplicateLogin(ListServer::DuplicateLogin::KickOld);
    ASSERT_EQ(ListLogin(third, "alice", "secret12"), 0);
    Packet notice;
    ASSERT_TRUE(first.RecvPacketWithCode(code::kNotice, &notice));
    EXPECT_EQ(notice.payload, U32Bytes(0xFFFFFFFFu)) << "logged in elsewhere";
    EXPECT_EQ(service.List().ServerList().size(), 1u);
    EXPECT_EQ(service.List().ConnectionOf("alice"), service.List().Connections().back().id);
}

TEST_F(ListServerTest, MalformedRequestsEndTheConnectionWithAnError) {
    struct Case {
        const char* name;
        bool loginFirst;
        uint16_t code;
        Bytes payload;
    };
    // A login must be exactly 115 bytes. A page request needs its 4-byte start. A note needs its
    // 24-byte header (20-byte recipient, 4-byte length) and a length that fits what follows. A
    // power mode needs 4 bytes. A page request before login is refused too. Each case closes the
    // link, logs an error and leaves alice offline.
    const Case cases[] = {
        {"short login", false, code::kLogin, Bytes(114, 0)},
        {"long login", false, code::kLogin, Bytes(116, 0)},
        {"page before login", false, code::kListRequest, U32Bytes(0)},
        {"short page request", true, code::kListRequest, Bytes{0, 0}},
        {"note length beyond payload", true, code::kNoteSend, [] {
             WireWriter w;
             w.Text("bob", 20);
             // Announces 10 bytes of text, but only 3 follow.
             w.U32(10);
             w.Text("abc", 3);
             return w.Take();
         }()},
        {"short note", true, code::kNoteSend, Bytes(23, 0)},
        {"short power mode", true, code::kPowerMode, Bytes{1}},
    };
    for (const Case& c : cases) {
        RawClient client;
        if (c.loginFirst)
            ASSERT_EQ(ListLogin(client, "alice", "secret12"), 0) << c.name;
        else
            ASSERT_TRUE(client.Connect(service.Ports().list));
        ASSERT_TRUE(client.SendPacket(c.code, c.payload));
        EXPECT_TRUE(client.WaitClosed()) << c.name;
        // The newest connection log belongs to this case; wait until it is closed before reading
        // its errors.
        auto logs = service.List().Connections();
        ASSERT_TRUE(service.List().WaitForClosed(logs.back().id, 20000));
        EXPECT_FALSE(service.List().Connections().back().errors.empty()) << c.name;
        EXPECT_FALSE(service.List().IsOnline("alice")) << c.name;
    }
}

TEST_F(ListServerTest, OverLongAnnouncedLengthEndsTheConnection) {
    RawClient client;
    ASSERT_TRUE(client.Connect(service.Ports().list));
    // 16381 = 0x3FFD, one over the limit; the length alone ends the link, with no code or body
    // needed.
    ASSERT_TRUE(client.Send(Bytes{0xFD, 0x3F, 0x00, 0x00})); // 16381
    EXPECT_TRUE(client.WaitClosed());
    auto logs = service.List().Connections();
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_TRUE(service.List().WaitForClosed(logs[0].id, 20000));
    EXPECT_EQ(service.List().Connections()[0].errors.size(), 1u);
}

// Pages of the server list: the client asks again while a page is full.
struct PagingCase {
    // How many servers are listed, and the page sizes the client must see, in order.
    size_t users;
    std::vector<size_t> pages;
};

class ListPaging : public ServiceFixture, public ::testing::WithParamInterface<PagingCase> {};

// The client starts at 0 and asks again from next while a page is full; a page of fewer than 150
// ends the loop. So 150 or 300 servers end with an empty page.
TEST_P(ListPaging, CutsTheListInPagesOf150) {
    const PagingCase& c = GetParam();
    for (size_t i = 0; i < c.users; ++i) {
        ServerRecord rec;
        rec.userId = "user" + std::to_string(i);
        rec.ipv4 = 0x0A000000u + static_cast<uint32_t>(i);
        rec.tcpPort = static_cast<uint16_t>(10000 + i);
        service.List().AddListedServer(rec);
    }
    // Leaves alice out, so the list holds only the added servers.
    service.List().SetListIncludesRequester(false);
    RawClient client;
    ASSERT_EQ(ListLogin(client, "alice", "secret12"), 0);

    std::vector<size_t> pages;
    std::vector<ServerRecord> seen;
    uint32_t start = 0;
    // Bounds the loop at 10 requests.
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_TRUE(client.SendPacket(code::kListRequest, U32Bytes(start)));
        Packet page;
        ASSERT_TRUE(client.RecvPacketWithCode(code::kListPage, &page));
        WireReader r(page.payload);
        // Page body: a 4-byte next start, a 1-byte count, then count records of 96 bytes from
        // offset 5.
        const uint32_t next = r.U32();
        const size_t count = r.U8();
        ASSERT_TRUE(r.Ok());
        ASSERT_EQ(r.Remaining(), count * kServerRecordSize);
        for (size_t i = 0; i < count; ++i) {
            ServerRecord rec;
            ASSERT_TRUE(DecodeServerRecord(page.payload.data() + 5 + i * 96, 96, &rec));
            seen.push_back(rec);
        }
        // next is always start + count, e.g. 150 after the first full page.
        EXPECT_EQ(next, start + count);
        pages.push_back(count);
        if (count != kServerListPageSize)
            break;
        start = next;
    }
    EXPECT_EQ(pages, c.pages);
    ASSERT_EQ(seen.size(), c.users);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].userId, "user" + std::to_string(i));
        EXPECT_EQ(seen[i].ipv4, 0x0A000000u + i);
        EXPECT_EQ(seen[i].tcpPort, 10000 + i);
    }
}

// 0 servers give one empty page, and 149 one short page. 150 give a full page and then an empty
// one; 300 give two full pages and then an empty one.
INSTANTIATE_TEST_SUITE_P(Sizes, ListPaging,
                         ::testing::Values(PagingCase{0, {0}}, PagingCase{149, {149}}, PagingCase{150, {150, 0}},
                                           PagingCase{300, {150, 150, 0}}));

TEST_F(ListServerTest, ListsLoggedInUsersWithTheirAddressesInLoginOrder) {
    RawClient a, b;
    // The last two arguments are the TCP and UDP ports written into the login record.
    ASSERT_EQ(ListLogin(a, "alice", "secret12", 5001, 5002), 0);
    ASSERT_EQ(ListLogin(b, "bob", "pw-bob", 6001, 6002), 0);
    ASSERT_TRUE(b.SendPacket(code::kListRequest, U32Bytes(0)));
    Packet page;
    ASSERT_TRUE(b.RecvPacketWithCode(code::kListPage, &page));
    // Two records: 5 + 2 * 96 = 197 bytes, the second starting at 5 + 96 = 101.
    ASSERT_EQ(page.payload.size(), 5u + 2 * 96);
    EXPECT_EQ(page.payload[4], 2);
    ServerRecord first, second;
    ASSERT_TRUE(DecodeServerRecord(page.payload.data() + 5, 96, &first));
    ASSERT_TRUE(DecodeServerRecord(page.payload.data() + 101, 96, &second));
    EXPECT_EQ(first.userId, "alice");
    EXPECT_EQ(first.tcpPort, 5001);
    EXPECT_EQ(first.udpPort, 5002);
    EXPECT_EQ(second.userId, "bob");
    EXPECT_EQ(second.ipv4, 0x7F000001u);

    // Logout and a closed connection both take the user off the list.
    ASSERT_TRUE(a.SendPacket(code::kLogout, {}));
    ASSERT_TRUE(service.List().WaitForOffline("alice", 20000));
    b.Close();
    ASSERT_TRUE(service.List().WaitForOffline("bob", 20000));
    EXPECT_TRUE(service.List().ServerList().empty());
}

TEST_F(ListServerTest, PowerModeBecomesTheIconFlag) {
    RawClient a;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    ASSERT_TRUE(a.SendPacket(code::kPowerMode, U32Bytes(1)));
    // Waits for the packet to be counted, then polls the power mode itself before reading the
    // list.
    ASSERT_TRUE(service.List().WaitForPackets(code::kPowerMode, 1, 20000));
    ASSERT_TRUE(service.List().WaitUntil([&] { return service.List().PowerMode("alice") == 1u; }, 20000));
    EXPECT_EQ(service.List().ServerList()[0].iconFlag, 1u);
}

// Note body: a 20-byte recipient, a 4-byte text length, then the text with no terminator.
Bytes NotePayload(const std::string& to, const std::string& text) {
    WireWriter w;
    w.Text(to, 20);
    w.U32(static_cast<uint32_t>(text.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return w.Take();
}

// An arriving note is a 20-byte sender, the length and the text, with nothing after it.
void ExpectNote(RawClient& client, const std::string& from, const std::string& text) {
    Packet note;
    ASSERT_TRUE(client.RecvPacketWithCode(code::kNoteArrival, &note));
    WireReader r(note.payload);
    EXPECT_EQ(r.Text(20), from);
    EXPECT_EQ(r.U32(), text.size());
    Bytes body = r.Bytes(text.size());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(std::string(body.begin(), body.end()), text);
}

TEST_F(ListServerTest, RelaysANoteBetweenTwoUsers) {
    RawClient a, b;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    ASSERT_EQ(ListLogin(b, "bob", "pw-bob"), 0);
    // The text holds a '|', which must pass through unchanged.
    const std::string text = "hello | with a bar";
    ASSERT_TRUE(a.SendPacket(code::kNoteSend, NotePayload("bob", text)));
    ExpectNote(b, "alice", text);
    auto notes = service.List().Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].delivered);
    EXPECT_EQ(notes[0].from, "alice");
}

TEST_F(ListServerTest, NoteToAnOfflineUserArrivesAtItsLogin) {
    RawClient a, c;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    ASSERT_TRUE(a.SendPacket(code::kNoteSend, NotePayload("carol", "later")));
    // carol is not online, so the note is stored undelivered; wait until the server has stored it.
    ASSERT_TRUE(service.List().WaitUntil([&] { return service.List().Notes().size() == 1; }, 20000));
    EXPECT_FALSE(service.List().Notes()[0].delivered);
    ASSERT_EQ(ListLogin(c, "carol", "pw-carol"), 0);
    ExpectNote(c, "alice", "later");
}

TEST_F(ListServerTest, PushesNoticesNotesAndBalances) {
    RawClient a;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    // Pushing to a user who is not online returns false.
    EXPECT_FALSE(service.List().PushNotice("bob", 1)) << "bob is not online";
    ASSERT_TRUE(service.List().PushNotice("alice", 0xFFFFFFFFu));
    ASSERT_TRUE(service.List().PushNote("alice", "admin", "hi"));
    // The balance goes out as a signed 64-bit value, so -5 survives.
    ASSERT_TRUE(service.List().PushBalance("alice", -5));
    Packet p;
    ASSERT_TRUE(a.RecvPacketWithCode(code::kNotice, &p));
    EXPECT_EQ(p.payload, U32Bytes(0xFFFFFFFFu));
    ExpectNote(a, "admin", "hi");
    ASSERT_TRUE(a.RecvPacketWithCode(code::kBalance, &p));
    EXPECT_EQ(WireReader(p.payload).I64(), -5);

    // Changing the stored account and pushing it again sends the new warnings count at offset 36.
    service.Users().Update("alice", [](UserAccount& u) { u.warnings = 3; });
    ASSERT_TRUE(service.List().PushAccountRecord("alice"));
    ASSERT_TRUE(a.RecvPacketWithCode(code::kAccountRecord, &p));
    WireReader r(p.payload);
    r.Bytes(36);
    EXPECT_EQ(r.U32(), 3u);
}

TEST_F(ListServerTest, RecordsKeepAlives) {
    RawClient a;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    // Two empty keep-alives are counted, and the user stays online.
    ASSERT_TRUE(a.SendPacket(code::kKeepAlive, {}));
    ASSERT_TRUE(a.SendPacket(code::kKeepAlive, {}));
    EXPECT_TRUE(service.List().WaitForPackets(code::kKeepAlive, 2, 20000));
    EXPECT_TRUE(service.List().IsOnline("alice"));
}

} // namespace
} // namespace velodar::testservice
