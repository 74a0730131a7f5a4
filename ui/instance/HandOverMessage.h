#pragma once
// The one message a second start of the program sends to the copy that runs:
//
//   u32 dataNumber   little-endian; 0 when the text is a link (it begins with
//                    "VEL://" in any case), 1 for anything else (a file name),
//                    2 with an empty text: a link came that was too long to
//                    hand over (the copy that runs says so)
//   u32 length       little-endian; the text's bytes plus its terminator
//   text, then one zero byte
//
// The text is a byte string: a link such as "vel://|server|user1|/" is not a
// URL any parser would keep intact, so nothing here turns it into one. The
// receiver trusts nothing in it: every rule below is checked, and a message
// that breaks one is dropped without an answer.

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

namespace velodar {

inline constexpr quint32 kHandOverLink = 0;  // a vel:// link the window opens
inline constexpr quint32 kHandOverOther = 1; // anything else: only comes forward
inline constexpr quint32 kHandOverTooLong = 2; // a link over the cap: only that one came
inline constexpr qsizetype kHandOverHeaderSize = 8;
// Text plus terminator. A link names a server, a user and a path; 8 KiB is
// far above any real one and keeps what a stranger can make us buffer small.
inline constexpr quint32 kHandOverMaxLength = 8192;

enum class HandOverCheck {
    Ok,
    TruncatedHeader, // fewer than the header's 8 bytes
    TooLong,         // declared length over the cap
    LengthMismatch,  // declared length differs from the bytes that came
    NoTerminator,    // last byte is not zero (or the length is 0)
    ZeroInside,      // a zero byte before the terminator
    BadUtf8,         // the text is not valid UTF-8
    BadDataNumber,   // not the one the text calls for (2 only with an empty text)
};

struct HandOverMessage {
    HandOverCheck check = HandOverCheck::TruncatedHeader;
    quint32 dataNumber = kHandOverOther;
    QByteArray text; // without the terminator; empty unless check is Ok
};

// 0 when the upper-cased text begins with "VEL://", else 1.
quint32 HandOverDataNumber(const QByteArray& text);

// The whole message for `text`; empty when the text cannot be sent (a zero
// byte in it, not UTF-8, or longer than the cap allows).
QByteArray EncodeHandOver(const QByteArray& text);

// What a second start hands over for a text that EncodeHandOver refuses as
// longer than the cap: for a link the too-long marker (data number 2, an
// empty text), for anything else an empty text (the copy that runs only
// comes forward). Empty for a text within the cap.
QByteArray EncodeTooLongHandOver(const QByteArray& text);

// Checks one complete message: `bytes` is everything the connection brought.
HandOverMessage DecodeHandOver(const QByteArray& bytes);

// For a reader that collects the message piece by piece: the size of the
// whole message once its header is in `prefix`; 0 while the header is
// incomplete; -1 when the declared length is over the cap (no need to wait
// for the rest).
qint64 HandOverExpectedSize(const QByteArray& prefix);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const char* data, std::size_t size);

} // namespace velodar
