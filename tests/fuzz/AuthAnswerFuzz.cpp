// The authentication server's answer to a ticket request, as it arrives on
// a real socket: whatever comes is read by the client's reply. A reply is
// taken only from a whole answer packet of the answer code, and its fields
// are that packet's bytes.

#include "FuzzSupport.h"
#include "PacketStream.h"

#include "engine/net/Packet.h"
#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"
#include "engine/session/AuthClient.h"

namespace velodar::fuzz {
namespace {

constexpr std::uint16_t kTicketAnswer = 1002;

std::vector<CSeed> Seeds() {
    CWireWriter w;
    w.U8(0);
    w.U64(0x8877665544332211ull);
    w.U32(70);
    const Bytes granted = w.Take();
    Bytes refused = granted;
    refused[0] = 252;
    return {
        {"granted", PlainPacket(kTicketAnswer, granted)},
        {"refused-and-more", Concat({PlainPacket(kTicketAnswer, refused), PlainPacket(1, {})})},
        {"other-code", PlainPacket(1, granted)},
    };
}

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CAuthClient client;
    client.Attach(StreamHolding(ScrambledStream(std::span(data, size))));
    std::uint8_t status = 0;
    std::uint64_t ticket = 0;
    std::uint32_t value = 0;
    const int got = client.Reply(&status, &ticket, &value);
    client.Close();
    if (got != 1)
        return 0;
    FUZZ_CHECK(size >= kPacketHeaderSize);
    const std::size_t length = ReadU16(data);
    FUZZ_CHECK(ReadU16(data + 2) == kTicketAnswer);
    FUZZ_CHECK(length >= 13 && length <= kMaxPacketPayload && size >= kPacketHeaderSize + length);
    CWireReader answer(std::span(data + kPacketHeaderSize, length));
    FUZZ_CHECK(status == answer.U8() && ticket == answer.U64() && value == answer.U32());
    return 0;
}
