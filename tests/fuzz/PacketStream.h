#pragma once
// The central servers' packets as the fuzz targets of the sessions feed
// them. The fuzzer works on plain packets (u16 length, u16 code, payload);
// the stream a session receives has every whole packet scrambled as a
// sender scrambles it, so a mutation of one byte stays one byte of one
// packet instead of changing everything behind a length.

#include "FuzzSupport.h"

#include <cstdint>

namespace velodar::fuzz {

// Each whole packet (header and as many payload bytes as its length says)
// scrambled; a tail too short for its length goes as it came.
Bytes ScrambledStream(Input plain);

// One plain packet, for the seeds.
Bytes PlainPacket(std::uint16_t code, const Bytes& payload);

// The packets one after another.
Bytes Concat(const std::vector<Bytes>& parts);

} // namespace velodar::fuzz
