/*
 * Converts texts between UTF-8 and CP949 for the peer codecs. The writing side checks the
 * converted length; the reading side takes the bytes from a CWireReader and rejects zero bytes
 * before converting.
 */
#include "engine/peer/PeerWireText.h"

#include "engine/peer/WireReader.h"
#include "platform/text/Cp949.h"

#include <algorithm>

namespace velodar {

bool PeerTextToWire(std::string_view utf8, std::size_t maxBytes, std::string* cp949) {
    // A zero byte is refused before conversion, so no text that a C string would cut short reaches
    // the wire.
    if (utf8.find('\0') != std::string_view::npos)
        return false;
    if (!Utf8ToCp949(utf8, cp949))
        return false;
    // The limit applies to the CP949 bytes, not to the UTF-8 input: a Hangul syllable takes three
    // bytes in UTF-8 but two in CP949.
    return cp949->size() <= maxBytes;
}

CPeerDecodeResult PeerTextFromWire(CWireReader& r, std::size_t n, std::string* utf8) {
    auto bytes = r.Bytes(n);
    if (r.Failed())
        return CPeerDecodeResult::Bad(EPeerDecodeError::Truncated, "text reaches beyond the payload");
    // The zero check runs on the raw bytes before the conversion is tried.
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end())
        return CPeerDecodeResult::Bad(EPeerDecodeError::BadText, "text holds a zero byte");
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Cp949ToUtf8(raw, utf8))
        return CPeerDecodeResult::Bad(EPeerDecodeError::BadText, "text is not CP949");
    return CPeerDecodeResult::Ok();
}

} // namespace velodar
