/*
 * Turns the client's request structures into payloads through CWireWriter, and reads received
 * payloads back through CWireReader. Each builder converts its texts with PeerTextToWire before it
 * writes anything, so a message is either complete or not made at all. Each parser first checks
 * the size of the fixed part or the reader's failure flag. It then hands the texts to ReadPath or
 * PeerTextFromWire, whose result becomes its own. Path texts are preceded by a 16-bit byte count,
 * and the parsers read the fields in the order the builders write them.
 */
#include "engine/peer/PeerRequestCodec.h"

#include "engine/peer/PeerWireText.h"
#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"
#include "platform/text/Cp949.h"

namespace velodar {

namespace {

// Hello: user ID field, then the session type byte.
constexpr std::size_t kHelloSize = kPeerUserIdSize + 1;
// Download request: ticket (8), ticket value (4), offset (8), path length (2).
constexpr std::size_t kDownloadFixed = 22;
// Upload start: path length (2), size (8); path and its terminator follow.
constexpr std::size_t kUploadStartFixed = 10;

CPeerDecodeResult Truncated(const char* reason) {
    return CPeerDecodeResult::Bad(EPeerDecodeError::Truncated, reason);
}

CPeerDecodeResult TooLong(const char* reason) {
    return CPeerDecodeResult::Bad(EPeerDecodeError::TooLong, reason);
}

// Reads a path whose length was read already: over the bound first (the
// server's own rule), then the bytes themselves.
CPeerDecodeResult ReadPath(CWireReader& r, std::size_t n, std::string* path) {
    // The bound is checked before any byte is read, so a declared length over the limit is TooLong
    // even when the payload is also too short for it.
    if (n > kPeerMaxPath)
        return TooLong("path longer than 260 bytes");
    return PeerTextFromWire(r, n, path);
}

// Take empties the writer, so each writer yields one message.
CPeerMessage Message(EPeerCode code, CWireWriter& w) {
    return CPeerMessage{code, w.Take()};
}

} // namespace

std::optional<CPeerMessage> BuildHello(const CPeerHello& hello) {
    std::string id;
    if (!PeerTextToWire(hello.userId, kPeerUserIdSize, &id))
        return std::nullopt;
    CWireWriter w;
    w.Bytes(id);
    // The ID is padded with zero bytes to its fixed width. PeerTextToWire has already refused an
    // ID longer than the field, so this subtraction cannot wrap.
    w.Zeros(kPeerUserIdSize - id.size());
    w.I8(hello.type);
    return Message(PEER_HELLO, w);
}

CPeerMessage BuildBye() {
    return CPeerMessage{PEER_BYE, {}};
}

CPeerMessage BuildStatusRequest() {
    return CPeerMessage{PEER_STATUS_REQUEST, {}};
}

std::optional<CPeerMessage> BuildPathRequest(EPeerCode code, std::string_view path) {
    // All four codes share one layout: a 16-bit length, then the path bytes.
    if (code != PEER_LIST_REQUEST && code != PEER_FILE_INFO_REQUEST && code != PEER_UPLOAD_REQUEST &&
        code != PEER_SUMMARY_REQUEST)
        return std::nullopt;
    std::string cp;
    if (!PeerTextToWire(path, kPeerMaxPath, &cp))
        return std::nullopt;
    CWireWriter w;
    // The cast keeps the whole length because PeerTextToWire allowed at most kPeerMaxPath bytes.
    w.U16(static_cast<std::uint16_t>(cp.size()));
    w.Bytes(cp);
    return Message(code, w);
}

std::optional<CPeerMessage> BuildDownloadRequest(const CPeerDownloadRequest& request) {
    std::string cp;
    if (!PeerTextToWire(request.path, kPeerMaxPath, &cp))
        return std::nullopt;
    CWireWriter w;
    // The 64-bit ticket goes out as its low 32 bits, then its high 32 bits, and
    // ParseDownloadRequest joins them in the same order. For ticket 0x100000002 the two words are
    // 2, then 1.
    w.U32(static_cast<std::uint32_t>(request.ticket));
    w.U32(static_cast<std::uint32_t>(request.ticket >> 32));
    w.U32(request.ticketValue);
    w.U64(request.offset);
    w.U16(static_cast<std::uint16_t>(cp.size()));
    w.Bytes(cp);
    return Message(PEER_DOWNLOAD_REQUEST, w);
}

std::optional<CPeerMessage> BuildUploadStart(const CPeerUploadStart& request) {
    std::string cp;
    if (!PeerTextToWire(request.path, kPeerMaxPath, &cp))
        return std::nullopt;
    CWireWriter w;
    // The length comes before the size, but the path bytes come after the size; ParseUploadStart
    // reads them in this order.
    w.U16(static_cast<std::uint16_t>(cp.size()));
    w.U64(request.size);
    w.Bytes(cp);
    w.U8(0); // the path's terminator; the server does not read it
    return Message(PEER_UPLOAD_START, w);
}

std::optional<CPeerMessage> BuildFolderListingRequest(const CPeerFolderListingRequest& request) {
    // Both texts must convert before anything is written.
    std::string path, local;
    if (!PeerTextToWire(request.path, kPeerMaxPath, &path) ||
        !PeerTextToWire(request.localName, kPeerMaxPath, &local))
        return std::nullopt;
    CWireWriter w;
    // Both lengths come first, then both texts back to back with no separator. The reader splits
    // them by the two lengths alone.
    w.U16(static_cast<std::uint16_t>(path.size()));
    w.U16(static_cast<std::uint16_t>(local.size()));
    w.Bytes(path);
    w.Bytes(local);
    return Message(PEER_FOLDER_LISTING_REQUEST, w);
}

CPeerDecodeResult ParseHello(PeerPayload payload, CPeerHello* out) {
    // The size must be exact, not a minimum, so extra bytes after the type are refused.
    if (payload.size() != kHelloSize)
        return CPeerDecodeResult::Bad(EPeerDecodeError::WrongSize, "hello is not 21 bytes");
    // The user ID fills the first kPeerUserIdSize bytes, and the type is the single byte after it,
    // read as signed.
    if (!GetFixedField(reinterpret_cast<const char*>(payload.data()), kPeerUserIdSize, &out->userId))
        return CPeerDecodeResult::Bad(EPeerDecodeError::BadText, "user ID is not CP949");
    out->type = static_cast<std::int8_t>(payload[kPeerUserIdSize]);
    return CPeerDecodeResult::Ok();
}

CPeerDecodeResult ParseEmpty(PeerPayload payload) {
    if (!payload.empty())
        return CPeerDecodeResult::Bad(EPeerDecodeError::WrongSize, "message carries no payload");
    return CPeerDecodeResult::Ok();
}

CPeerDecodeResult ParsePathRequest(PeerPayload payload, CPeerPathRequest* out) {
    CWireReader r(payload);
    // On fewer than two bytes, U16 returns 0 and sets the failure flag. The flag, not the value,
    // tells a missing length from a zero length.
    std::uint16_t n = r.U16();
    if (r.Failed())
        return Truncated("path length missing");
    return ReadPath(r, n, &out->path);
}

CPeerDecodeResult ParseDownloadRequest(PeerPayload payload, CPeerDownloadRequest* out) {
    // Once the 22 fixed bytes are known to be present, none of the fixed reads can fail, so no
    // Failed() check follows them. Only the path can still run past the end, and ReadPath reports
    // that.
    if (payload.size() < kDownloadFixed)
        return Truncated("download request shorter than its fixed part");
    CWireReader r(payload);
    std::uint64_t low = r.U32();
    std::uint64_t high = r.U32();
    // With low 2 and high 1, the ticket is 2 | 1 << 32 = 0x100000002.
    out->ticket = low | (high << 32);
    out->ticketValue = r.U32();
    out->offset = r.U64();
    std::uint16_t n = r.U16();
    return ReadPath(r, n, &out->path);
}

CPeerDecodeResult ParseUploadStart(PeerPayload payload, CPeerUploadStart* out) {
    if (payload.size() < kUploadStartFixed)
        return Truncated("upload start shorter than its fixed part");
    CWireReader r(payload);
    std::uint16_t n = r.U16();
    out->size = r.U64();
    return ReadPath(r, n, &out->path);
}

CPeerDecodeResult ParseFolderListingRequest(PeerPayload payload, CPeerFolderListingRequest* out) {
    CWireReader r(payload);
    // Both lengths are checked against the bound before either text is read, so an overlong second
    // text is TooLong even when the first one is fine.
    std::uint16_t l1 = r.U16();
    std::uint16_t l2 = r.U16();
    if (r.Failed())
        return Truncated("folder listing request shorter than its lengths");
    if (l1 > kPeerMaxPath || l2 > kPeerMaxPath)
        return TooLong("folder listing text longer than 260 bytes");
    // The path is read before the local name. A failure in the path returns before the local name
    // is touched.
    CPeerDecodeResult res = PeerTextFromWire(r, l1, &out->path);
    if (!res)
        return res;
    return PeerTextFromWire(r, l2, &out->localName);
}

} // namespace velodar
