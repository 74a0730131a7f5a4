// What a visitor sends a file server: every request decoder gets the bytes
// as one payload. Whatever a decoder accepts must build again, and the built
// message must decode to the same request: the server copies paths back
// into its answers and a refusal there would leave the visitor waiting.
// Every path goes on through the server's own path split, which must give
// only names that stay inside a shared folder.

#include "FuzzSupport.h"
#include "NameChecks.h"

#include "engine/peer/PeerRequestCodec.h"

namespace velodar::fuzz {
namespace {

template <typename T, typename Parse>
T Reparsed(const std::optional<CPeerMessage>& built, Parse parse) {
    FUZZ_CHECK(built.has_value());
    T again;
    FUZZ_CHECK(parse(PeerPayload(built->payload), &again).IsOk());
    return again;
}

void Hello(PeerPayload p) {
    CPeerHello h;
    if (!ParseHello(p, &h))
        return;
    FUZZ_CHECK(h.userId.size() <= 3 * kPeerUserIdSize);
    const CPeerHello again = Reparsed<CPeerHello>(BuildHello(h), ParseHello);
    FUZZ_CHECK(again.userId == h.userId && again.type == h.type);
}

void Path(PeerPayload p) {
    CPeerPathRequest r;
    if (!ParsePathRequest(p, &r))
        return;
    FUZZ_CHECK(r.path.size() <= 3 * kPeerMaxPath);
    FUZZ_CHECK(Reparsed<CPeerPathRequest>(BuildPathRequest(PEER_LIST_REQUEST, r.path), ParsePathRequest).path ==
               r.path);
    SharePathHolds(r.path);
}

void Download(PeerPayload p) {
    CPeerDownloadRequest r;
    if (!ParseDownloadRequest(p, &r))
        return;
    const auto again = Reparsed<CPeerDownloadRequest>(BuildDownloadRequest(r), ParseDownloadRequest);
    FUZZ_CHECK(again.ticket == r.ticket && again.ticketValue == r.ticketValue && again.offset == r.offset &&
               again.path == r.path);
    SharePathHolds(r.path);
}

void UploadStart(PeerPayload p) {
    CPeerUploadStart r;
    if (!ParseUploadStart(p, &r))
        return;
    const auto again = Reparsed<CPeerUploadStart>(BuildUploadStart(r), ParseUploadStart);
    FUZZ_CHECK(again.size == r.size && again.path == r.path);
    SharePathHolds(r.path);
}

void FolderListing(PeerPayload p) {
    CPeerFolderListingRequest r;
    if (!ParseFolderListingRequest(p, &r))
        return;
    const auto again = Reparsed<CPeerFolderListingRequest>(BuildFolderListingRequest(r), ParseFolderListingRequest);
    FUZZ_CHECK(again.path == r.path && again.localName == r.localName);
    SharePathHolds(r.path);
}

std::vector<CSeed> Seeds() {
    std::vector<CSeed> seeds;
    auto add = [&](const char* name, const std::optional<CPeerMessage>& m) {
        FUZZ_CHECK(m.has_value());
        seeds.push_back({name, m->payload});
    };
    add("hello", BuildHello({"alice", 2}));
    add("path", BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\노래"));
    CPeerDownloadRequest d;
    d.ticket = 0x1122334455667788ull;
    d.ticketValue = 70;
    d.offset = 12345;
    d.path = "\\Music\\a.mp3";
    add("download", BuildDownloadRequest(d));
    add("upload-start", BuildUploadStart({"\\Up\\b.bin", 1ull << 33}));
    add("folder-listing", BuildFolderListingRequest({"\\Music\\sub", "받은폴더"}));
    seeds.push_back({"empty", {}});
    return seeds;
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
    // libFuzzer hands over an allocation of exactly `size` bytes, so a read
    // past the payload is a sanitizer report.
    const PeerPayload p(data, size);
    Hello(p);
    (void)ParseEmpty(p);
    Path(p);
    Download(p);
    UploadStart(p);
    FolderListing(p);
    return 0;
}
