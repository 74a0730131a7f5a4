#pragma once
// Ports that were free a moment ago (bound to port 0, read, released): a
// test that needs a port where nothing answers, or one its subject binds.

#include <cstdint>

namespace velodar::test {

// A TCP port on 127.0.0.1 where nothing listens; 0 when the system gave none.
std::uint16_t ClosedPort();
// A UDP port free on every address; 0 when the system gave none.
std::uint16_t FreeUdpPort();

} // namespace velodar::test
