// The fault script as a raw client sees it: split and merged writes,
// dropped connections, withheld, delayed and over-long answers.

#include "ServiceFixture.h"
#include "service/PasswordCipher.h"
#include "service/ServiceCodes.h"
#include "service/Wire.h"

#include <thread>

namespace velodar::testservice {
namespace {

using Bytes = std::vector<uint8_t>;

// Adds nothing to the fixture; each test scripts faults on the list or cash server of its own
// service.
class FaultScriptTest : public ServiceFixture {};

TEST_F(FaultScriptTest, SplitWritesArriveInSegmentsAndStillAssemble) {
    RawClient a;
    // The login answer and the account record are read first, so the reads counted from here on
    // belong to the pushed note alone.
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    Packet p;
    ASSERT_TRUE(a.RecvPacketWithCode(code::kAccountRecord, &p));
    const size_t before = a.ReadSizes().size();

    // The next write goes out in pieces. The note's frame is 4 header bytes plus a 20-byte sender,
    // a 4-byte length and the 8 bytes of "split me": 36 in all.
    service.List().Faults().SplitWrites(3, 30);
    // The push writes every segment before it returns, so it runs beside
    // the reading client.
    std::thread push([&] { EXPECT_TRUE(service.List().PushNote("alice", "admin", "split me")); });
    Packet note;
    const bool got = a.RecvPacket(&note);
    push.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(note.code, code::kNoteArrival);
    EXPECT_EQ(note.payload.size(), 24u + 8);

    // Keeps only the reads made after the account record.
    std::vector<size_t> reads(a.ReadSizes().begin() + static_cast<std::ptrdiff_t>(before), a.ReadSizes().end());
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0], 3u) << "the first segment leaves alone";
    // Every read must be shorter than the whole 36-byte frame, so the client never got it in one
    // piece and RecvPacket put it together.
    for (size_t n : reads)
        EXPECT_LT(n, 4u + 32u);
}

TEST_F(FaultScriptTest, MergedWritesArriveInOneRead) {
    RawClient a;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    Packet p;
    ASSERT_TRUE(a.RecvPacketWithCode(code::kAccountRecord, &p));
    const size_t before = a.ReadSizes().size();

    // The next three writes are held and sent together. Each notice frame is 4 header bytes + 4
    // value bytes, so the three arrive in one read of 24 bytes.
    service.List().Faults().MergeNextWrites(3);
    ASSERT_TRUE(service.List().PushNotice("alice", 1));
    ASSERT_TRUE(service.List().PushNotice("alice", 2));
    ASSERT_TRUE(service.List().PushNotice("alice", 3));
    // The single read still comes apart into packets 1, 2 and 3 in order.
    for (uint32_t v = 1; v <= 3; ++v) {
        ASSERT_TRUE(a.RecvPacket(&p));
        EXPECT_EQ(p.code, code::kNotice);
        EXPECT_EQ(p.payload, U32Bytes(v));
    }
    ASSERT_EQ(a.ReadSizes().size(), before + 1);
    EXPECT_EQ(a.ReadSizes().back(), 3u * 8u);
}

TEST_F(FaultScriptTest, DropsAUserNow) {
    RawClient a, b;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    ASSERT_EQ(ListLogin(b, "bob", "pw-bob"), 0);
    // Dropping alice ends only her connection; bob stays online.
    ASSERT_TRUE(service.List().DropUser("alice"));
    EXPECT_TRUE(a.WaitClosed());
    ASSERT_TRUE(service.List().WaitForOffline("alice", 20000));
    EXPECT_TRUE(service.List().IsOnline("bob"));
}

TEST_F(FaultScriptTest, DropsAfterNPacketsBeforeAnsweringTheLast) {
    // The first cash connection ends at its second packet; the next is spared.
    service.Cash().Faults().DropAfterPackets(2, 1);
    RawClient a;
    // The login is packet 1 and the balance request packet 2, so the link closes before the
    // balance answer is written.
    ASSERT_EQ(CashLogin(a, "alice", "secret12"), 0);
    ASSERT_TRUE(a.SendPacket(code::kBalanceRequest, {}));
    EXPECT_TRUE(a.WaitClosed());
    Packet p;
    EXPECT_FALSE(a.RecvPacket(&p, 100)) << "no balance answer";

    RawClient b;
    ASSERT_EQ(CashLogin(b, "alice", "secret12"), 0);
    ASSERT_TRUE(b.SendPacket(code::kBalanceRequest, {}));
    ASSERT_TRUE(b.RecvPacketWithCode(code::kBalance, &p));
    // 1000 is alice's starting balance; the dropped request changed nothing.
    EXPECT_EQ(WireReader(p.payload).I64(), 1000);
}

TEST_F(FaultScriptTest, DropAtZeroPacketsClosesOnAccept) {
    // With 0 packets allowed, the list server closes the connection as soon as it is accepted,
    // before any login.
    service.List().Faults().DropAfterPackets(0);
    RawClient a;
    ASSERT_TRUE(a.Connect(service.Ports().list));
    EXPECT_TRUE(a.WaitClosed());
}

TEST_F(FaultScriptTest, WithheldAnswerNeverComes) {
    // Holds back the login answer once; ListLogin then returns 1, its value when no answer comes.
    service.List().Faults().WithholdAnswer(code::kLoginAnswer, 1);
    RawClient a;
    EXPECT_EQ(ListLogin(a, "alice", "secret12"), 1) << "no login answer";
    // The rule was for one packet: a second login on the same link is answered.
    Packet p;
    LoginRecord rec;
    rec.userId = "alice";
    rec.password = "secret12";
    // Built with the service's own record builder and the default pass phrase.
    ASSERT_TRUE(a.SendPacket(code::kLogin, BuildLoginRecord(rec, kDefaultPassPhrase)));
    ASSERT_TRUE(a.RecvPacketWithCode(code::kLoginAnswer, &p));
    // A single 0 byte is the accepted login status.
    EXPECT_EQ(p.payload, Bytes{0});
}

TEST_F(FaultScriptTest, DelayedAnswerComesLaterAndKeepsTheOrder) {
    // Long beside the look for it, so a slow turn of this thread cannot
    // make the held answer seem on time.
    service.List().Faults().DelayAnswer(code::kLoginAnswer, 2000, 1);
    RawClient a;
    ASSERT_TRUE(a.Connect(service.Ports().list));
    LoginRecord rec;
    rec.userId = "alice";
    rec.password = "secret12";
    ASSERT_TRUE(a.SendPacket(code::kLogin, BuildLoginRecord(rec, kDefaultPassPhrase)));
    Packet p;
    // Waits 50 against a delay of 2000.
    EXPECT_FALSE(a.RecvPacket(&p, 50)) << "held back for 2 s";
    ASSERT_TRUE(a.RecvPacket(&p, 20000));
    EXPECT_EQ(p.code, code::kLoginAnswer);
    ASSERT_TRUE(a.RecvPacket(&p, 20000));
    EXPECT_EQ(p.code, code::kAccountRecord) << "what follows waits behind it";
}

TEST_F(FaultScriptTest, OversizedLengthIsAnnounced) {
    // Announces 16383 = 0x3FFF, written low byte first as FF 3F. Only the two length bytes are
    // read, because PacketAssembler refuses anything above 16380.
    service.List().Faults().OversizeAnswer(code::kLoginAnswer, 16383);
    RawClient a;
    ASSERT_TRUE(a.Connect(service.Ports().list));
    LoginRecord rec;
    rec.userId = "alice";
    rec.password = "secret12";
    ASSERT_TRUE(a.SendPacket(code::kLogin, BuildLoginRecord(rec, kDefaultPassPhrase)));
    Bytes head;
    ASSERT_TRUE(a.RecvExact(2, &head));
    EXPECT_EQ(head, (Bytes{0xFF, 0x3F}));
}

TEST_F(FaultScriptTest, ClearRestoresNormalAnswers) {
    FaultScript& f = service.List().Faults();
    // Three rules of different kinds are set, and Clear removes all of them. The login is then
    // answered, whole, on a link that is not dropped.
    f.WithholdAnswer(code::kLoginAnswer);
    f.SplitWrites(1, 0);
    f.DropAfterPackets(5);
    f.Clear();
    RawClient a;
    EXPECT_EQ(ListLogin(a, "alice", "secret12"), 0);
}

TEST_F(FaultScriptTest, RawBytesReachTheUser) {
    RawClient a;
    ASSERT_EQ(ListLogin(a, "alice", "secret12"), 0);
    Packet p;
    ASSERT_TRUE(a.RecvPacketWithCode(code::kAccountRecord, &p));
    // FD 3F announces 16381 bytes, over the assembler's limit, with only two bytes after it. The
    // service passes them on as given, and RecvExact reads them without framing.
    ASSERT_TRUE(service.List().SendRawToUser("alice", Bytes{0xFD, 0x3F, 1, 2}));
    Bytes raw;
    ASSERT_TRUE(a.RecvExact(4, &raw));
    EXPECT_EQ(raw, (Bytes{0xFD, 0x3F, 1, 2}));
}

} // namespace
} // namespace velodar::testservice
