#pragma once
// One entry of the online server list as the list server sends it: 96 bytes.
//
//   +0 u8 channel (0/1)   +1 i8 category   +2 char[20] owner ID
//   +22 char[50] title    +72 u32 opened (time_t)
//   +76 IPv4 address, +80 u16 TCP port, +82 u16 UDP port (network order)
//   +84 u32 icon flag     +88 u32 shareable   +92 i32 ping (negative: none)

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::testservice {

constexpr size_t kServerRecordSize = 96;
// A page holds at most this many records; a full page makes the client ask
// for the next one.
constexpr size_t kServerListPageSize = 150;

struct ServerRecord {
    uint8_t channel = 0;
    int8_t category = 0;
    std::string userId;
    std::string title;
    uint32_t openedAt = 0;
    uint32_t ipv4 = 0;     // host order: 0x7F000001 is 127.0.0.1
    uint16_t tcpPort = 0;  // host order
    uint16_t udpPort = 0;
    uint32_t iconFlag = 0;
    uint32_t shareable = 1;
    int32_t ping = -1;
};

std::vector<uint8_t> EncodeServerRecord(const ServerRecord& record);
// False unless exactly 96 bytes are given.
bool DecodeServerRecord(const uint8_t* bytes, size_t size, ServerRecord* out);

} // namespace velodar::testservice
