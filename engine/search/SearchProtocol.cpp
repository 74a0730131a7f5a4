/*
 * Builds and parses the search query and reply datagrams with the wire writer and reader. Encoders
 * check every text length against its bound before writing. Decoders read the fixed header, check
 * the length fields, then take the texts, and test the reader's failure flag after each group of
 * reads. A decoder writes *out only on success.
 */
#include "engine/search/SearchProtocol.h"

#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"

#include <cstring>

namespace velodar {

namespace {
// Copies the bytes as they are, embedded zeros included, with no change of encoding.
std::string Text(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

std::vector<std::uint8_t> EncodeQuery(const CSearchQuery& query) {
    if (query.keyword.size() > kMaxKeywordBytes || query.ext.size() > kMaxExtBytes)
        return {};
    CWireWriter w;
    w.U16(kSearchMagic);
    query.sendTime.Write(w);
    // The bounds checked above keep each length at or below 260, so the 16-bit casts keep its
    // value.
    w.U16(static_cast<std::uint16_t>(query.keyword.size()));
    w.U16(static_cast<std::uint16_t>(query.ext.size()));
    w.Bytes(query.keyword);
    w.Bytes(query.ext);
    return w.Take();
}

bool DecodeQuery(std::span<const std::uint8_t> data, CSearchQuery* out) {
    CWireReader r(data);
    if (r.U16() != kSearchMagic)
        return false;
    CSearchQuery q;
    q.sendTime = CPeerSystemTime::Read(r);
    std::uint16_t k = r.U16(), e = r.U16();
    // A keyword of 0 or 1 bytes is refused here, though EncodeQuery would write one.
    if (r.Failed() || k < 2 || k > kMaxKeywordBytes || e > kMaxExtBytes)
        return false;
    q.keyword = Text(r.Bytes(k));
    q.ext = Text(r.Bytes(e));
    if (r.Failed())
        return false;
    *out = std::move(q);
    return true;
}

std::vector<std::uint8_t> EncodeReply(const CSearchReply& reply) {
    if (reply.userId.size() > kSearchUserIdBytes || reply.name.size() > kMaxNameBytes ||
        reply.path.size() > kMaxPathBytes || reply.ext.size() > kMaxExtBytes)
        return {};
    CWireWriter w;
    w.U16(kSearchMagic);
    w.Bytes(reply.userId);
    // Pads the ID to its fixed 20 bytes: a 6-byte ID gets 14 zero bytes.
    w.Zeros(kSearchUserIdBytes - reply.userId.size());
    reply.sendTime.Write(w);
    w.U64(reply.size);
    w.U16(static_cast<std::uint16_t>(reply.name.size()));
    w.U16(static_cast<std::uint16_t>(reply.path.size()));
    w.U16(static_cast<std::uint16_t>(reply.ext.size()));
    w.U32(reply.type);
    w.Bytes(reply.name);
    w.Bytes(reply.path);
    w.Bytes(reply.ext);
    return w.Take();
}

EReplyDecode DecodeReply(std::span<const std::uint8_t> data, CSearchReply* out) {
    CWireReader r(data);
    // A datagram shorter than two bytes also counts as NoMagic.
    if (r.U16() != kSearchMagic || r.Failed())
        return EReplyDecode::NoMagic;
    CSearchReply rep;
    std::span<const std::uint8_t> id = r.Bytes(kSearchUserIdBytes);
    if (r.Failed())
        return EReplyDecode::Refused;
    const void* zero = std::memchr(id.data(), 0, id.size());
    // Cuts the ID at its first zero byte; an ID that fills all 20 bytes with no zero is kept
    // whole.
    rep.userId = Text(id.first(zero ? static_cast<const std::uint8_t*>(zero) - id.data() : id.size()));
    rep.sendTime = CPeerSystemTime::Read(r);
    rep.size = r.U64();
    std::uint16_t n = r.U16(), p = r.U16(), e = r.U16();
    rep.type = r.U32();
    if (r.Failed() || n > kMaxNameBytes || p > kMaxPathBytes || e > kMaxExtBytes)
        return EReplyDecode::Refused;
    rep.name = Text(r.Bytes(n));
    rep.path = Text(r.Bytes(p));
    rep.ext = Text(r.Bytes(e));
    if (r.Failed())
        return EReplyDecode::Refused;
    *out = std::move(rep);
    return EReplyDecode::Ok;
}

} // namespace velodar
