// What the cash server sends, as a stream of packets on a real socket, read
// by the cash session the way its thread reads: the login answer, point
// check and payment answers (for tickets that are waited for and others)
// and balances, cut and merged anywhere. A waiter hears only answers to
// its own ticket.

#include "FuzzSupport.h"
#include "PacketStream.h"

#include "engine/peer/WireWriter.h"
#include "engine/session/CashSession.h"
#include "engine/session/TransferIdMap.h"

#include <cstdlib>

namespace velodar::fuzz {
namespace {

constexpr std::uint16_t kLoginAnswer = 1002;
constexpr std::uint16_t kPointCheckAnswer = 2003;
constexpr std::uint16_t kPaymentAnswer = 2007;
constexpr std::uint16_t kBalance = 2013;
constexpr std::uint32_t kWaitedTicket = 0x01020304;

class CFedCashSession : public CCashSession {
public:
    void Feed(Input plain) {
        ResetReceive();
        ResetSendRing();
        Attach(StreamHolding(ScrambledStream(plain)));
        for (std::size_t polls = 0; polls <= plain.size(); ++polls)
            if (RecvPoll() < 0)
                break;
        Close();
    }
};

// Waits for the one ticket; counts what it hears.
class CTicketWaiter : public IPaymentWaiter {
public:
    void OnPointCheckAnswer(std::int8_t) override { ++answers; }
    void OnPaymentAnswer(std::int8_t, std::uint32_t, std::int64_t) override { ++answers; }
    int answers = 0;
};

Bytes TicketAnswer(std::uint8_t status, std::uint32_t ticketLow, bool payment) {
    CWireWriter w;
    w.U8(status);
    w.Bytes("downloader-id-field!"); // the downloader's 20-byte ID, not read
    w.U64(ticketLow);
    if (payment) {
        w.U32(50);  // points received
        w.U64(200); // new balance
    }
    return w.Take();
}

std::vector<CSeed> Seeds() {
    const Bytes accepted = PlainPacket(kLoginAnswer, {0});
    return {
        {"login-and-answers", Concat({accepted, PlainPacket(kPointCheckAnswer, TicketAnswer(0, kWaitedTicket, false)),
                                      PlainPacket(kPaymentAnswer, TicketAnswer(0, kWaitedTicket, true)),
                                      PlainPacket(kBalance, {0x10, 0x27, 0, 0, 0, 0, 0, 0})})},
        {"refusals", Concat({accepted, PlainPacket(kPointCheckAnswer, TicketAnswer(0xFF, 7, false)),
                             PlainPacket(kPaymentAnswer, TicketAnswer(0xFC, kWaitedTicket, true))})},
        {"login-refused", PlainPacket(kLoginAnswer, {0x80})},
    };
}

CFedCashSession* g_session = nullptr;
CTicketWaiter g_waiter;

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    g_session = new CFedCashSession();
    if (g_session->AllocSendRing(CBufferedSocket::kCentralRingSize) != 0)
        std::abort();
    g_PointInfoWaits.AddIfAbsent(kWaitedTicket, 0, &g_waiter);
    g_PaymentWaits.AddIfAbsent(kWaitedTicket, 0, &g_waiter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_waiter.answers = 0;
    g_session->Feed(std::span(data, size));
    // Nothing but whole answers reach a waiter: at most one per packet.
    FUZZ_CHECK(static_cast<std::size_t>(g_waiter.answers) <= size / 4);
    return 0;
}
