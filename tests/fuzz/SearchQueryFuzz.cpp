// A search query as any host on the network may send it to the search
// responder (UDP). An accepted query keeps within its bounds and encodes
// back to the very bytes it was read from (what follows them is ignored).

#include "FuzzSupport.h"

#include "engine/search/SearchProtocol.h"

namespace velodar::fuzz {
namespace {

std::vector<CSeed> Seeds() {
    CSearchQuery q;
    q.sendTime.year = 2026;
    q.sendTime.month = 12;
    q.sendTime.day = 16;
    q.keyword = "\xB3\xEB\xB7\xA1"; // "노래" in CP949
    q.ext = "mp3";
    CSearchQuery bare;
    bare.keyword = "ab";
    Bytes longest = EncodeQuery({q.sendTime, std::string(kMaxKeywordBytes, 'k'), std::string(kMaxExtBytes, 'e')});
    return {{"query", EncodeQuery(q)}, {"query-no-ext", EncodeQuery(bare)}, {"query-longest", longest}};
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
    CSearchQuery q;
    if (!DecodeQuery(std::span(data, size), &q))
        return 0;
    FUZZ_CHECK(q.keyword.size() >= 2 && q.keyword.size() <= kMaxKeywordBytes && q.ext.size() <= kMaxExtBytes);
    const Bytes again = EncodeQuery(q);
    FUZZ_CHECK(again.size() <= size && again.size() <= kQueryBufferSize);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), data));
    return 0;
}
