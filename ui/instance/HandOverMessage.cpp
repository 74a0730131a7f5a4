/*
 * Builds and checks the single hand-over message: an 8-byte little-endian header holding a data
 * number and a length, then the text and one zero byte. The sender uses EncodeHandOver, and
 * EncodeTooLongHandOver when the text is over the cap. A reader that collects bytes piece by piece
 * asks HandOverExpectedSize when the message is complete, then DecodeHandOver runs its checks in a
 * fixed order and reports the first one that fails. Both sides use HandOverDataNumber and
 * IsValidUtf8, so the receiver works out the data number again from the text and refuses any
 * mismatch.
 */
#include "ui/instance/HandOverMessage.h"

#include <QtEndian>

namespace velodar {

namespace {

// Callers read only at offsets 0 and 4, and only after checking that at least the 8 header bytes
// are there.
quint32 ReadU32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void AppendU32(QByteArray& out, quint32 value) {
    char buf[4];
    qToLittleEndian<quint32>(value, buf);
    out.append(buf, 4);
}

} // namespace

quint32 HandOverDataNumber(const QByteArray& text) {
    static const char kScheme[] = "VEL://";
    // 6, because sizeof also counts the literal's terminator.
    constexpr qsizetype n = sizeof(kScheme) - 1;
    if (text.size() < n)
        return kHandOverOther;
    for (qsizetype i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kScheme[i])
            return kHandOverOther;
    }
    return kHandOverLink;
}

QByteArray EncodeHandOver(const QByteArray& text) {
    // Example: a text of 8191 bytes needs 8192 bytes with its terminator and passes; 8192 bytes
    // needs 8193 and is refused.
    if (text.contains('\0') || static_cast<quint64>(text.size()) + 1 > kHandOverMaxLength
        || !IsValidUtf8(text.constData(), static_cast<std::size_t>(text.size())))
        return {};
    QByteArray out;
    out.reserve(kHandOverHeaderSize + text.size() + 1);
    AppendU32(out, HandOverDataNumber(text));
    // The length counts the terminator, so "abc" is sent as 4 and the whole message is 12 bytes.
    AppendU32(out, static_cast<quint32>(text.size() + 1));
    out.append(text);
    out.append('\0');
    return out;
}

QByteArray EncodeTooLongHandOver(const QByteArray& text) {
    if (static_cast<quint64>(text.size()) + 1 <= kHandOverMaxLength)
        return {};
    QByteArray out;
    // The text is empty in both cases, so the message is the 8-byte header plus one zero byte.
    AppendU32(out, HandOverDataNumber(text) == kHandOverLink ? kHandOverTooLong : kHandOverOther);
    AppendU32(out, 1);
    out.append('\0');
    return out;
}

qint64 HandOverExpectedSize(const QByteArray& prefix) {
    if (prefix.size() < kHandOverHeaderSize)
        return 0;
    // The length is judged from the header alone, so a declared 9000 is refused before its bytes
    // arrive.
    const quint32 length = ReadU32(prefix, 4);
    if (length > kHandOverMaxLength)
        return -1;
    return kHandOverHeaderSize + static_cast<qint64>(length);
}

HandOverMessage DecodeHandOver(const QByteArray& bytes) {
    HandOverMessage m;
    if (bytes.size() < kHandOverHeaderSize) {
        m.check = HandOverCheck::TruncatedHeader;
        return m;
    }
    const quint32 dataNumber = ReadU32(bytes, 0);
    const quint32 length = ReadU32(bytes, 4);
    if (length > kHandOverMaxLength) {
        m.check = HandOverCheck::TooLong;
        return m;
    }
    // Example: a length of 4 needs exactly 12 bytes, so any trailing extra bytes fail here.
    if (static_cast<qint64>(length) != bytes.size() - kHandOverHeaderSize) {
        m.check = HandOverCheck::LengthMismatch;
        return m;
    }
    // A length of 0 leaves no room for the terminator. back() has a byte to read because the size
    // is at least 8 here.
    if (length == 0 || bytes.back() != '\0') {
        m.check = HandOverCheck::NoTerminator;
        return m;
    }
    QByteArray text = bytes.mid(kHandOverHeaderSize, length - 1);
    if (text.contains('\0')) {
        m.check = HandOverCheck::ZeroInside;
        return m;
    }
    if (!IsValidUtf8(text.constData(), static_cast<std::size_t>(text.size()))) {
        m.check = HandOverCheck::BadUtf8;
        return m;
    }
    const bool marker = dataNumber == kHandOverTooLong && text.isEmpty();
    if (!marker && dataNumber != HandOverDataNumber(text)) {
        m.check = HandOverCheck::BadDataNumber;
        return m;
    }
    m.check = HandOverCheck::Ok;
    m.dataNumber = dataNumber;
    m.text = std::move(text);
    return m;
}

bool IsValidUtf8(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t cp;
        char32_t min;
        // Starting at C2 leaves out C0 and C1, which could only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1; cp = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2; cp = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3; cp = c & 0x07; min = 0x10000;
        } else {
            return false; // a continuation byte first, C0/C1, or F5..FF
        }
        // size - i counts the lead byte as well, so "<= extra" means the sequence is cut short.
        // Subtracting also keeps i + extra from overflowing.
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // min catches overlong forms: E0 80 80 decodes to 0, which is below 0x800. F4 90 80 80
        // goes past U+10FFFF, and ED A0 80 gives the surrogate D800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace velodar
