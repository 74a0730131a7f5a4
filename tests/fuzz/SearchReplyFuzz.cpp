// A search reply as any host may send it to the search client (UDP). An
// accepted reply keeps within its bounds and, for a user ID without zero
// bytes cut off, encodes back to the bytes it was read from.

#include "FuzzSupport.h"

#include "engine/search/SearchProtocol.h"

#include <cstring>

namespace velodar::fuzz {
namespace {

std::vector<CSeed> Seeds() {
    CSearchReply r;
    r.userId = "alice";
    r.sendTime.year = 2026;
    r.sendTime.month = 12;
    r.size = 4096;
    r.type = 3;
    r.name = "a.mp3";
    r.path = "\\Music";
    r.ext = "mp3";
    CSearchReply huge = r;
    huge.userId = std::string(kSearchUserIdBytes, 'u');
    huge.size = ~0ull;
    huge.name = std::string(kMaxNameBytes, 'n');
    huge.path = std::string(kMaxPathBytes, 'p');
    huge.ext = std::string(kMaxExtBytes, 'e');
    return {{"reply", EncodeReply(r)}, {"reply-largest", EncodeReply(huge)}};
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
    CSearchReply r;
    const EReplyDecode result = DecodeReply(std::span(data, size), &r);
    if (result == EReplyDecode::NoMagic) {
        FUZZ_CHECK(size < 2 || data[0] != (kSearchMagic & 0xFF) || data[1] != (kSearchMagic >> 8));
        return 0;
    }
    if (result != EReplyDecode::Ok)
        return 0;
    FUZZ_CHECK(r.userId.size() <= kSearchUserIdBytes && r.userId.find('\0') == std::string::npos);
    FUZZ_CHECK(r.name.size() <= kMaxNameBytes && r.path.size() <= kMaxPathBytes && r.ext.size() <= kMaxExtBytes);
    const Bytes again = EncodeReply(r);
    FUZZ_CHECK(again.size() <= size && again.size() <= kReplyBufferSize);
    // The ID field is zero-filled on the way out: bytes behind its first
    // zero are not kept.
    Bytes original(data, data + again.size());
    const std::size_t idEnd = 2 + r.userId.size();
    std::memset(original.data() + idEnd, 0, 2 + kSearchUserIdBytes - idEnd);
    FUZZ_CHECK(again == original);
    return 0;
}
