#pragma once
// Texts inside peer payloads: CP949 bytes with an explicit length. Used by
// the two peer codecs only.

#include "engine/peer/PeerDecodeResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velodar {

class CWireReader;

// The CP949 form of the text; false when it has none or is longer than
// maxBytes.
bool PeerTextToWire(std::string_view utf8, std::size_t maxBytes, std::string* cp949);

// Reads n bytes of CP949 text into UTF-8. Bad when they are not all there,
// are not CP949, or hold a zero byte (no name or path ever does, and a zero
// would cut the text short wherever it is used as a C string).
CPeerDecodeResult PeerTextFromWire(CWireReader& r, std::size_t n, std::string* utf8);

} // namespace velodar
