// What a file server answers its visitors: every answer decoder gets the
// bytes as one payload. Whatever a decoder accepts must build again and
// decode to the same answer, so what a browser shows and queues is what the
// server said. Every name goes on through the downloading side's path rule,
// which must give only names that stay inside the download folder.

#include "FuzzSupport.h"
#include "NameChecks.h"

#include "engine/peer/PeerAnswerCodec.h"

namespace velodar::fuzz {
namespace {

// Parses a built message's payload back with the same decoder. A failed build or a refused reparse
// stops the run, so callers compare only the fields of a message that made the round trip.
template <typename T, typename Parse>
T Reparsed(const std::optional<CPeerMessage>& built, Parse parse) {
    FUZZ_CHECK(built.has_value());
    T again;
    FUZZ_CHECK(parse(PeerPayload(built->payload), &again).IsOk());
    return again;
}

void HelloAnswer(PeerPayload p) {
    CPeerHelloAnswer a;
    if (!ParseHelloAnswer(p, &a))
        return;
    // A refusal is checked only by its size, since it has nothing to rebuild. An accepted answer
    // is rebuilt from its account value and welcome.
    if (a.status != PEER_OK) {
        FUZZ_CHECK(p.size() == kPeerHelloRefusalSize);
        return;
    }
    FUZZ_CHECK(a.welcome.size() <= 3 * kPeerMaxWelcome);
    const auto again = Reparsed<CPeerHelloAnswer>(BuildHelloAccepted(a.accountValue, a.welcome), ParseHelloAnswer);
    FUZZ_CHECK(again.accountValue == a.accountValue && again.welcome == a.welcome);
}

void ListHeader(PeerPayload p) {
    CPeerListHeader h;
    if (!ParseListHeader(p, &h))
        return;
    if (h.root)
        return; // the root header is one fixed message whatever its path says
    // The path must come back unchanged from a build and parse. Only then does it go through the
    // rule for remote folders. The result is ignored: a refused path is allowed, and only an
    // accepted one is checked.
    FUZZ_CHECK(Reparsed<CPeerListHeader>(BuildListHeaderFolder(h.path), ParseListHeader).path == h.path);
    PeerNameHolds(h.path, EPeerName::RemoteFolder);
}

void SharedFolder(PeerPayload p) {
    CPeerSharedFolder f;
    if (!ParseSharedFolder(p, &f))
        return;
    const auto again = Reparsed<CPeerSharedFolder>(BuildSharedFolder(f), ParseSharedFolder);
    FUZZ_CHECK(again.name == f.name && again.description == f.description && again.permissions == f.permissions);
    PeerNameHolds(f.name, EPeerName::Name);
}

void FolderEntry(PeerPayload p) {
    CPeerFolderEntry e;
    if (!ParseFolderEntry(p, &e))
        return;
    // An accepted entry is one of the two kinds a browser handles. Its name must pass as one
    // component.
    FUZZ_CHECK(e.type == PEER_ENTRY_FOLDER || e.type == PEER_ENTRY_FILE);
    const auto again = Reparsed<CPeerFolderEntry>(BuildFolderEntry(e), ParseFolderEntry);
    FUZZ_CHECK(again.name == e.name && again.size == e.size && again.type == e.type && again.time == e.time);
    PeerNameHolds(e.name, EPeerName::Name);
}

void ServerStatus(PeerPayload p) {
    CPeerServerStatus s;
    if (!ParseServerStatus(p, &s))
        return;
    // The status has no free-form field, so its rebuild must equal the input byte for byte. This
    // also shows that the decoder took no trailing bytes.
    FUZZ_CHECK(BuildServerStatus(s).payload == Bytes(p.begin(), p.end()));
}

void FileInfo(PeerPayload p) {
    CPeerFileInfo i;
    if (!ParseFileInfo(p, &i))
        return;
    // Only a one-byte refusal or a thirteen-byte full answer is accepted. The refusal must carry a
    // non-OK status and leave size and permissions at zero.
    FUZZ_CHECK(p.size() == 1 || p.size() == 13);
    if (p.size() == 1)
        FUZZ_CHECK(i.status != PEER_OK && i.size == 0 && i.permissions == 0);
}

void StatusOnly(PeerPayload p) {
    std::uint8_t status = 0;
    // An accepted status-only answer is exactly one byte, handed back as it stands.
    if (ParseStatusOnly(p, &status))
        FUZZ_CHECK(p.size() == 1 && status == p[0]);
}

void OffsetAnswer(PeerPayload p) {
    CPeerOffsetAnswer a;
    if (!ParseOffsetAnswer(p, &a))
        return;
    // Only an OK answer is held to its exact encoding; a refused one is not rebuilt.
    if (a.status == PEER_OK)
        FUZZ_CHECK(BuildUploadAnswer(a).payload == Bytes(p.begin(), p.end()));
}

void FolderSummary(PeerPayload p) {
    CPeerFolderSummary s;
    if (!ParseFolderSummary(p, &s))
        return;
    // Refusals come through here too, so the status is compared along with the counts.
    const auto again = Reparsed<CPeerFolderSummary>(BuildFolderSummary(s), ParseFolderSummary);
    FUZZ_CHECK(again.status == s.status && again.files == s.files && again.folders == s.folders &&
               again.totalSize == s.totalSize && again.path == s.path);
}

void FolderFile(PeerPayload p) {
    CPeerFolderFile f;
    if (!ParseFolderFile(p, &f))
        return;
    const auto again = Reparsed<CPeerFolderFile>(BuildFolderFile(f), ParseFolderFile);
    FUZZ_CHECK(again.size == f.size && again.localFolder == f.localFolder && again.path == f.path);
    // Each name is checked in its own form, and only when that form accepts it.
    PeerNameHolds(f.localFolder, EPeerName::LocalFolder);
    PeerNameHolds(f.path, EPeerName::RemoteFile);
}

// Each seed is a payload from the real builders, so every decoder starts with inputs it accepts. A
// failing build stops the run before any seed is written.
std::vector<CSeed> Seeds() {
    std::vector<CSeed> seeds;
    auto add = [&](const char* name, const std::optional<CPeerMessage>& m) {
        FUZZ_CHECK(m.has_value());
        seeds.push_back({name, m->payload});
    };
    add("hello-accepted", BuildHelloAccepted(7, "어서 오세요"));
    add("hello-refused", BuildHelloRefused(PEER_DENIED));
    add("list-header-root", BuildListHeaderRoot());
    add("list-header-folder", BuildListHeaderFolder("\\Music"));
    add("shared-folder", BuildSharedFolder({"Music", "음악 모음", 3}));
    CPeerFolderEntry e;
    e.name = "a.mp3";
    e.size = 4096;
    e.type = PEER_ENTRY_FILE;
    add("folder-entry", BuildFolderEntry(e));
    add("server-status", BuildServerStatus({2, 5, 120}));
    add("file-info", BuildFileInfo({PEER_OK, 1ull << 40, 3}));
    add("file-info-refused", BuildFileInfo({PEER_NO_FILE, 0, 0}));
    add("download-answer", BuildDownloadAnswer(PEER_OK));
    add("upload-answer", BuildUploadAnswer({PEER_OK, 77}));
    CPeerFolderSummary s;
    s.files = 3;
    s.folders = 1;
    s.totalSize = 1ull << 33;
    s.path = "\\Music";
    add("folder-summary", BuildFolderSummary(s));
    add("folder-summary-refused", BuildFolderSummaryRefusal(255, "\\Music"));
    CPeerFolderFile f;
    f.size = 99;
    f.localFolder = "받은폴더\\sub";
    f.path = "\\Music\\sub\\x.txt";
    add("folder-file", BuildFolderFile(f));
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
    // Every decoder gets the same payload, because the answer's kind is not part of the input. A
    // decoder that refuses it just returns.
    HelloAnswer(p);
    ListHeader(p);
    SharedFolder(p);
    FolderEntry(p);
    ServerStatus(p);
    FileInfo(p);
    StatusOnly(p);
    OffsetAnswer(p);
    FolderSummary(p);
    FolderFile(p);
    return 0;
}
