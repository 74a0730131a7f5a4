#pragma once
// The two datagrams of the file search, little-endian, both opening with the
// magic 0x7296. Texts are CP949 bytes with explicit lengths, no terminators.
//
//   query (22 + k + e): magic, send time (16, UTC), k, e, keyword, extension
//   reply (56 + n + p + e): magic, user ID (20, zero-filled), echoed send
//     time (16), size (u64), n, p, e, type (u32), name, path, extension
//
// Decoders read only within the bytes received. No state; any thread.

#include "engine/peer/PeerSystemTime.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velodar {

inline constexpr std::uint16_t kSearchMagic = 0x7296;
inline constexpr std::size_t kQueryHeaderSize = 22;
inline constexpr std::size_t kReplyHeaderSize = 56;
inline constexpr std::size_t kMaxKeywordBytes = 260;
inline constexpr std::size_t kMaxExtBytes = 256;
inline constexpr std::size_t kMaxNameBytes = 260;
inline constexpr std::size_t kMaxPathBytes = 260;
inline constexpr std::size_t kSearchUserIdBytes = 20;
// The responder's receive buffer: the largest query.
inline constexpr std::size_t kQueryBufferSize = kQueryHeaderSize + kMaxKeywordBytes + kMaxExtBytes; // 538
// The client's receive buffer: the largest reply.
inline constexpr std::size_t kReplyBufferSize =
    kReplyHeaderSize + kMaxNameBytes + kMaxPathBytes + kMaxExtBytes; // 832

struct CSearchQuery {
    CPeerSystemTime sendTime;
    std::string keyword; // CP949 bytes
    std::string ext;     // CP949 bytes, no dot
};

struct CSearchReply {
    std::string userId; // the 20-byte field up to its first zero byte (CP949)
    CPeerSystemTime sendTime;
    std::uint64_t size = 0;
    std::uint32_t type = 0;
    std::string name, path, ext; // CP949 bytes
};

// Empty when the keyword is over 260 or the extension over 256 bytes.
std::vector<std::uint8_t> EncodeQuery(const CSearchQuery& query);
// True for a query with the magic, 2 <= k <= 260, e <= 256 and all of its
// 22 + k + e bytes received.
bool DecodeQuery(std::span<const std::uint8_t> data, CSearchQuery* out);

// Empty when a length is over its bound (user ID over 20 included).
std::vector<std::uint8_t> EncodeReply(const CSearchReply& reply);

enum class EReplyDecode { Ok, NoMagic, Refused };
// Ok for a reply with the magic, n <= 260, p <= 260, e <= 256 and all of its
// 56 + n + p + e bytes received; NoMagic when it does not open with the
// magic; Refused otherwise.
EReplyDecode DecodeReply(std::span<const std::uint8_t> data, CSearchReply* out);

} // namespace velodar
