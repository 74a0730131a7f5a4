/*
 * Turns the peer answer structs into framed-ready messages and reads them back, each builder with
 * one matching parser. Builders write fields in wire order through CWireWriter, converting texts
 * with PeerTextToWire, and return no message when a text has no CP949 form or breaks a length
 * limit. Parsers first check the payload against the fixed part or exact size, then read with
 * CWireReader and leave text fields to PeerTextFromWire. Nothing is kept between calls.
 */
#include "engine/peer/PeerAnswerCodec.h"

#include "engine/peer/PeerWireText.h"
#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"

namespace velodar {

namespace {

// Accepted hello answer: status, account value (4), welcome length (2).
constexpr std::size_t kHelloAnswerFixed = 7;
// Root list header: kind, length 1, "\" and three zero bytes.
constexpr std::size_t kRootHeaderSize = 7;
// List header: kind, path length.
constexpr std::size_t kListHeaderFixed = 3;
// Shared-folder record: two lengths, rights byte, four zero bytes.
constexpr std::size_t kSharedFolderFixed = 9;
// Folder entry: name length, size (8), time (16), type.
constexpr std::size_t kFolderEntryFixed = 27;
// Three 32-bit counts: sessions, limit, speed.
constexpr std::size_t kServerStatusSize = 12;
// File info: status, size (8), rights (4); refusals 255 and 254 only the status.
constexpr std::size_t kFileInfoSize = 13;
// Upload answers: status (1) and offset (8).
constexpr std::size_t kOffsetAnswerSize = 9;
// Folder summary: status, files (4), folders (4), total (8), path length (2).
constexpr std::size_t kFolderSummaryFixed = 19;
// Folder file: size (8), two lengths.
constexpr std::size_t kFolderFileFixed = 12;

CPeerDecodeResult Bad(EPeerDecodeError e, const char* reason) {
    return CPeerDecodeResult::Bad(e, reason);
}

// Exact-size check for fixed messages: one byte more or less gives WrongSize.
CPeerDecodeResult CheckSize(PeerPayload payload, std::size_t size, const char* reason) {
    if (payload.size() != size)
        return Bad(EPeerDecodeError::WrongSize, reason);
    return CPeerDecodeResult::Ok();
}

CPeerMessage Message(EPeerCode code, CWireWriter& w) {
    return CPeerMessage{code, w.Take()};
}

// Gives no message when the finished payload exceeds what one packet can carry, for records whose
// text limits alone do not bound the total.
std::optional<CPeerMessage> Fitting(EPeerCode code, CWireWriter& w) {
    if (w.Size() > kPeerMaxPayload)
        return std::nullopt;
    return Message(code, w);
}

CPeerMessage StatusMessage(EPeerCode code, std::uint8_t status) {
    return CPeerMessage{code, {status}};
}

// A refusal still sends all 9 bytes, with the offset forced to 0 so no stale offset leaks out.
CPeerMessage OffsetMessage(EPeerCode code, const CPeerOffsetAnswer& answer) {
    CWireWriter w;
    w.U8(answer.status);
    w.U64(answer.status == PEER_OK ? answer.offset : 0);
    return Message(code, w);
}

} // namespace

// A welcome that fails conversion or exceeds 1999 CP949 bytes is dropped and the hello still goes
// out accepted with length 0; 1999 keeps the answer at 1 + 4 + 2 + 1999 = 2006 bytes, always below
// the 2007-byte refusal size, which is how the parser tells them apart.
CPeerMessage BuildHelloAccepted(std::uint32_t accountValue, std::string_view welcome) {
    std::string cp;
    if (!PeerTextToWire(welcome, kPeerMaxWelcome - 1, &cp))
        cp.clear();
    CWireWriter w;
    w.U8(PEER_OK);
    w.U32(accountValue);
    w.I16(static_cast<std::int16_t>(cp.size()));
    w.Bytes(cp);
    return Message(PEER_HELLO_ANSWER, w);
}

CPeerMessage BuildHelloRefused(std::uint8_t status) {
    CWireWriter w;
    w.U8(status);
    // Pads the refusal to its fixed 2007 bytes; the parser rejects any other length.
    w.Zeros(kPeerHelloRefusalSize - 1);
    return Message(PEER_HELLO_ANSWER, w);
}

// 1 + 2 + 1 + 3 = 7 bytes, the size ParseListHeader demands for kind 1.
CPeerMessage BuildListHeaderRoot() {
    CWireWriter w;
    w.U8(1);
    w.U16(1);
    w.Bytes("\\");
    w.Zeros(3);
    return Message(PEER_LIST_HEADER, w);
}

std::optional<CPeerMessage> BuildListHeaderFolder(std::string_view path) {
    std::string cp;
    if (!PeerTextToWire(path, kPeerMaxPath, &cp))
        return std::nullopt;
    CWireWriter w;
    w.U8(0);
    w.U16(static_cast<std::uint16_t>(cp.size()));
    w.Bytes(cp);
    return Message(PEER_LIST_HEADER, w);
}

// Each text alone may reach the packet limit, so the sum is checked too: a 10000-byte name and a
// 7000-byte description give 17009 > 16380 and no message.
std::optional<CPeerMessage> BuildSharedFolder(const CPeerSharedFolder& folder) {
    std::string name, desc;
    if (!PeerTextToWire(folder.name, kPeerMaxPayload, &name) ||
        !PeerTextToWire(folder.description, kPeerMaxPayload, &desc))
        return std::nullopt;
    if (kSharedFolderFixed + name.size() + desc.size() > kPeerMaxPayload)
        return std::nullopt;
    CWireWriter w;
    w.U16(static_cast<std::uint16_t>(name.size()));
    w.U16(static_cast<std::uint16_t>(desc.size()));
    w.U8(folder.permissions);
    w.Zeros(4);
    w.Bytes(name);
    w.Bytes(desc);
    return Fitting(PEER_SHARED_FOLDER, w);
}

// The name limit is the packet limit minus the 27 fixed bytes (16353), so a name that converts
// always leaves a payload that fits.
std::optional<CPeerMessage> BuildFolderEntry(const CPeerFolderEntry& entry) {
    std::string name;
    if (!PeerTextToWire(entry.name, kPeerMaxPayload - kFolderEntryFixed, &name))
        return std::nullopt;
    CWireWriter w;
    w.U16(static_cast<std::uint16_t>(name.size()));
    w.U64(entry.size);
    entry.time.Write(w);
    w.U8(entry.type);
    w.Bytes(name);
    return Fitting(PEER_FOLDER_ENTRY, w);
}

CPeerMessage BuildServerStatus(const CPeerServerStatus& status) {
    CWireWriter w;
    w.U32(status.downloadSessions);
    w.U32(status.downloadLimit);
    w.U32(status.uploadSpeedKBps);
    return Message(PEER_SERVER_STATUS, w);
}

// Status 255 or 254 gives a 1-byte answer; any other refusal still sends 13 bytes with size and
// rights zeroed, and only status 0 carries the real values.
CPeerMessage BuildFileInfo(const CPeerFileInfo& info) {
    CWireWriter w;
    w.U8(info.status);
    if (info.status != PEER_BAD_PATH && info.status != PEER_NO_FILE) {
        const bool ok = info.status == PEER_OK;
        w.U64(ok ? info.size : 0);
        w.U32(ok ? info.permissions : 0);
    }
    return Message(PEER_FILE_INFO, w);
}

CPeerMessage BuildDownloadAnswer(std::uint8_t status) {
    return StatusMessage(PEER_DOWNLOAD_ANSWER, status);
}

CPeerMessage BuildUploadAnswer(const CPeerOffsetAnswer& answer) {
    return OffsetMessage(PEER_UPLOAD_ANSWER, answer);
}

CPeerMessage BuildUploadStartAnswer(const CPeerOffsetAnswer& answer) {
    return OffsetMessage(PEER_UPLOAD_START_ANSWER, answer);
}

CPeerMessage BuildListingFailure(std::uint8_t status) {
    return StatusMessage(PEER_LISTING_FAILURE, status);
}

std::optional<CPeerMessage> BuildFolderSummary(const CPeerFolderSummary& summary) {
    std::string cp;
    if (!PeerTextToWire(summary.path, kPeerMaxPath, &cp))
        return std::nullopt;
    CWireWriter w;
    w.U8(summary.status);
    w.U32(summary.files);
    w.U32(summary.folders);
    w.U64(summary.totalSize);
    w.U16(static_cast<std::uint16_t>(cp.size()));
    w.Bytes(cp);
    return Message(PEER_FOLDER_SUMMARY, w);
}

// Only the file count is set to all bits; folders and total size stay at their zero defaults.
// Fails like BuildFolderSummary when the path has no CP949 form or passes 260 bytes.
std::optional<CPeerMessage> BuildFolderSummaryRefusal(std::uint8_t status, std::string_view path) {
    CPeerFolderSummary s;
    s.status = status;
    s.files = kPeerSummaryRefusedCount;
    s.path = std::string(path);
    return BuildFolderSummary(s);
}

std::optional<CPeerMessage> BuildFolderFile(const CPeerFolderFile& file) {
    std::string local, path;
    if (!PeerTextToWire(file.localFolder, kPeerMaxPath, &local) ||
        !PeerTextToWire(file.path, kPeerMaxPath, &path))
        return std::nullopt;
    CWireWriter w;
    w.U64(file.size);
    w.U16(static_cast<std::uint16_t>(local.size()));
    w.U16(static_cast<std::uint16_t>(path.size()));
    w.Bytes(local);
    w.Bytes(path);
    return Message(PEER_FOLDER_FILE, w);
}

// Fields are reset before the status branch, so a refusal yields account value 0 and an empty
// welcome.
CPeerDecodeResult ParseHelloAnswer(PeerPayload payload, CPeerHelloAnswer* out) {
    if (payload.empty())
        return Bad(EPeerDecodeError::Truncated, "hello answer without status");
    out->status = payload[0];
    out->accountValue = 0;
    out->welcome.clear();
    if (out->status != PEER_OK)
        return CheckSize(payload, kPeerHelloRefusalSize, "hello refusal is not 2007 bytes");
    CWireReader r(payload);
    r.Skip(1);
    out->accountValue = r.U32();
    // Read as signed so a length with the high bit set shows up as negative and is rejected below.
    std::int16_t n = r.I16();
    if (r.Failed())
        return Bad(EPeerDecodeError::Truncated, "hello answer shorter than its fixed part");
    if (n < 0)
        return Bad(EPeerDecodeError::BadValue, "negative welcome length");
    // Mirrors the builder: 2000 or more is never sent, so it is refused here.
    if (static_cast<std::size_t>(n) >= kPeerMaxWelcome)
        return Bad(EPeerDecodeError::TooLong, "welcome of 2000 bytes or more");
    return PeerTextFromWire(r, static_cast<std::size_t>(n), &out->welcome);
}

CPeerDecodeResult ParseListHeader(PeerPayload payload, CPeerListHeader* out) {
    CWireReader r(payload);
    std::uint8_t kind = r.U8();
    std::uint16_t n = r.U16();
    if (r.Failed())
        return Bad(EPeerDecodeError::Truncated, "list header shorter than its fixed part");
    // The kind is validated before the size, so a kind of 2 reports BadValue even on a 7-byte
    // payload.
    if (kind > 1)
        return Bad(EPeerDecodeError::BadValue, "list header kind is neither 0 nor 1");
    // The root header's three trailing zero bytes are not read; the exact size is the only check
    // on them.
    if (kind == 1 && payload.size() != kRootHeaderSize)
        return Bad(EPeerDecodeError::WrongSize, "root list header is not 7 bytes");
    if (n > kPeerMaxPath)
        return Bad(EPeerDecodeError::TooLong, "listed path longer than 260 bytes");
    out->root = kind == 1;
    return PeerTextFromWire(r, n, &out->path);
}

// The size check makes the fixed reads below stay inside the payload; only the two text lengths
// can still reach beyond it.
CPeerDecodeResult ParseSharedFolder(PeerPayload payload, CPeerSharedFolder* out) {
    if (payload.size() < kSharedFolderFixed)
        return Bad(EPeerDecodeError::Truncated, "shared-folder record shorter than its fixed part");
    CWireReader r(payload);
    std::uint16_t nlen = r.U16();
    std::uint16_t dlen = r.U16();
    out->permissions = r.U8();
    r.Skip(4);
    CPeerDecodeResult res = PeerTextFromWire(r, nlen, &out->name);
    if (!res)
        return res;
    return PeerTextFromWire(r, dlen, &out->description);
}

// 2 + 8 + 16 + 1 = 27 fixed bytes precede the name.
CPeerDecodeResult ParseFolderEntry(PeerPayload payload, CPeerFolderEntry* out) {
    if (payload.size() < kFolderEntryFixed)
        return Bad(EPeerDecodeError::Truncated, "folder entry shorter than its fixed part");
    CWireReader r(payload);
    std::uint16_t nlen = r.U16();
    out->size = r.U64();
    out->time = CPeerSystemTime::Read(r);
    out->type = r.U8();
    // Only 1 (folder or "..") and 3 (file) are accepted; the size and time are already written
    // into the output when this fails.
    if (out->type != PEER_ENTRY_FOLDER && out->type != PEER_ENTRY_FILE)
        return Bad(EPeerDecodeError::BadValue, "folder entry type is neither folder nor file");
    return PeerTextFromWire(r, nlen, &out->name);
}

CPeerDecodeResult ParseServerStatus(PeerPayload payload, CPeerServerStatus* out) {
    CPeerDecodeResult res = CheckSize(payload, kServerStatusSize, "server status is not 12 bytes");
    if (!res)
        return res;
    CWireReader r(payload);
    out->downloadSessions = r.U32();
    out->downloadLimit = r.U32();
    out->uploadSpeedKBps = r.U32();
    return res;
}

// Clearing first makes a 1-byte refusal come back with size and rights at 0.
CPeerDecodeResult ParseFileInfo(PeerPayload payload, CPeerFileInfo* out) {
    *out = CPeerFileInfo{};
    // A 1-byte answer with any non-zero status is accepted, not just 255 and 254; with status 0 it
    // lacks the size and fails.
    if (payload.size() == 1) {
        out->status = payload[0];
        if (out->status == PEER_OK)
            return Bad(EPeerDecodeError::WrongSize, "accepted file info without size");
        return CPeerDecodeResult::Ok();
    }
    // Any other length, including 13 bytes with a refusal status, is read as a full record.
    CPeerDecodeResult res = CheckSize(payload, kFileInfoSize, "file info is neither 1 nor 13 bytes");
    if (!res)
        return res;
    CWireReader r(payload);
    out->status = r.U8();
    out->size = r.U64();
    out->permissions = r.U32();
    return res;
}

// The output is written only when the payload is exactly one byte.
CPeerDecodeResult ParseStatusOnly(PeerPayload payload, std::uint8_t* status) {
    CPeerDecodeResult res = CheckSize(payload, 1, "status answer is not 1 byte");
    if (res)
        *status = payload[0];
    return res;
}

CPeerDecodeResult ParseOffsetAnswer(PeerPayload payload, CPeerOffsetAnswer* out) {
    CPeerDecodeResult res = CheckSize(payload, kOffsetAnswerSize, "upload answer is not 9 bytes");
    if (!res)
        return res;
    CWireReader r(payload);
    out->status = r.U8();
    out->offset = r.U64();
    return res;
}

// 1 + 4 + 4 + 8 + 2 = 19 fixed bytes, checked before reading so the reader cannot run short on
// them.
CPeerDecodeResult ParseFolderSummary(PeerPayload payload, CPeerFolderSummary* out) {
    if (payload.size() < kFolderSummaryFixed)
        return Bad(EPeerDecodeError::Truncated, "folder summary shorter than its fixed part");
    CWireReader r(payload);
    out->status = r.U8();
    out->files = r.U32();
    out->folders = r.U32();
    out->totalSize = r.U64();
    std::uint16_t n = r.U16();
    if (n > kPeerMaxPath)
        return Bad(EPeerDecodeError::TooLong, "summary path longer than 260 bytes");
    return PeerTextFromWire(r, n, &out->path);
}

CPeerDecodeResult ParseFolderFile(PeerPayload payload, CPeerFolderFile* out) {
    if (payload.size() < kFolderFileFixed)
        return Bad(EPeerDecodeError::Truncated, "folder file shorter than its fixed part");
    CWireReader r(payload);
    out->size = r.U64();
    std::uint16_t l1 = r.U16();
    std::uint16_t l2 = r.U16();
    // Both limits are checked before either text is read, so an oversized second length fails
    // without touching localFolder.
    if (l1 > kPeerMaxPath || l2 > kPeerMaxPath)
        return Bad(EPeerDecodeError::TooLong, "folder file text longer than 260 bytes");
    CPeerDecodeResult res = PeerTextFromWire(r, l1, &out->localFolder);
    if (!res)
        return res;
    return PeerTextFromWire(r, l2, &out->path);
}

} // namespace velodar
