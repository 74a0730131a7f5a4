// The hand-over message a second start sends to the running program, read
// by the receiver's byte-level check (the socket around it is the
// toolkit's). Any local process may connect and send it. An accepted
// message is what the sender would have built for its text, and the size a
// piecewise reader waits for agrees with the check.

#include "FuzzSupport.h"

#include "ui/instance/HandOverMessage.h"

#include <QString>

namespace velodar::fuzz {
namespace {

Bytes Encoded(const char* text) {
    const QByteArray m = EncodeHandOver(QByteArray(text));
    FUZZ_CHECK(!m.isEmpty());
    return Bytes(m.begin(), m.end());
}

Bytes TooLongMarker() {
    const QByteArray m = EncodeTooLongHandOver("vel://" + QByteArray(9000, 'a'));
    FUZZ_CHECK(!m.isEmpty());
    return Bytes(m.begin(), m.end());
}

std::vector<CSeed> Seeds() {
    return {
        {"link", Encoded("vel://|server|alice|/")},
        {"file-link", Encoded("VEL://|file|alice|\\Music|노래.mp3|4096|/")},
        {"file-name", Encoded("/home/user/받은파일.txt")},
        {"too-long-link", TooLongMarker()},
    };
}

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const HandOverMessage m = DecodeHandOver(bytes);
    const qint64 expected = HandOverExpectedSize(bytes.left(kHandOverHeaderSize + static_cast<int>(size % 3)));
    if (size < kHandOverHeaderSize)
        FUZZ_CHECK(expected == 0 && m.check == HandOverCheck::TruncatedHeader);
    if (expected < 0)
        FUZZ_CHECK(m.check == HandOverCheck::TooLong);
    if (m.check != HandOverCheck::Ok) {
        FUZZ_CHECK(m.text.isEmpty());
        return 0;
    }
    FUZZ_CHECK(expected == static_cast<qint64>(size));
    FUZZ_CHECK(!m.text.contains('\0'));
    if (m.dataNumber == kHandOverTooLong) {
        // The too-long marker carries nothing.
        FUZZ_CHECK(m.text.isEmpty() && size == kHandOverHeaderSize + 1);
        return 0;
    }
    FUZZ_CHECK(m.dataNumber == HandOverDataNumber(m.text));
    FUZZ_CHECK(EncodeHandOver(m.text) == bytes);
    // Strict UTF-8 survives a trip through the toolkit's own decoder.
    FUZZ_CHECK(QString::fromUtf8(m.text).toUtf8() == m.text);
    return 0;
}
