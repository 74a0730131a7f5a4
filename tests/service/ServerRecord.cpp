/*
 * Converts one server-list entry between the ServerRecord struct and its 96-byte wire form, field
 * by field in the header's layout order. Integer fields use the little-endian WireWriter and
 * WireReader calls, but the address and both ports go byte by byte in network order.
 */
#include "service/ServerRecord.h"

#include "service/Wire.h"

namespace velodar::testservice {

std::vector<uint8_t> EncodeServerRecord(const ServerRecord& rec) {
    WireWriter w;
    w.U8(rec.channel);
    w.I8(rec.category);
    w.Text(rec.userId, 20);
    w.Text(rec.title, 50);
    w.U32(rec.openedAt);
    // Highest byte first, so 0x7F000001 is written as 7F 00 00 01, and TCP port 8080 (0x1F90) as
    // 1F 90.
    for (int shift = 24; shift >= 0; shift -= 8)
        w.U8(static_cast<uint8_t>(rec.ipv4 >> shift));
    w.U8(static_cast<uint8_t>(rec.tcpPort >> 8));
    w.U8(static_cast<uint8_t>(rec.tcpPort));
    w.U8(static_cast<uint8_t>(rec.udpPort >> 8));
    w.U8(static_cast<uint8_t>(rec.udpPort));
    w.U32(rec.iconFlag);
    w.U32(rec.shareable);
    w.I32(rec.ping);
    return w.Take();
}

bool DecodeServerRecord(const uint8_t* bytes, size_t size, ServerRecord* out) {
    if (size != kServerRecordSize)
        return false;
    WireReader r(bytes, size);
    ServerRecord rec;
    rec.channel = r.U8();
    rec.category = r.I8();
    rec.userId = r.Text(20);
    rec.title = r.Text(50);
    rec.openedAt = r.U32();
    std::vector<uint8_t> ip = r.Bytes(4);
    std::vector<uint8_t> tcp = r.Bytes(2);
    std::vector<uint8_t> udp = r.Bytes(2);
    rec.iconFlag = r.U32();
    rec.shareable = r.U32();
    rec.ping = r.I32();
    // This check must come before ip, tcp and udp are indexed, since a failed Bytes read returns
    // an empty vector; out is left untouched on every false return.
    if (!r.Ok())
        return false;
    rec.ipv4 = (uint32_t(ip[0]) << 24) | (uint32_t(ip[1]) << 16) | (uint32_t(ip[2]) << 8) | ip[3];
    rec.tcpPort = static_cast<uint16_t>((tcp[0] << 8) | tcp[1]);
    rec.udpPort = static_cast<uint16_t>((udp[0] << 8) | udp[1]);
    *out = std::move(rec);
    return true;
}

} // namespace velodar::testservice
