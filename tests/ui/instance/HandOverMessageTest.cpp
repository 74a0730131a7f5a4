// The hand-over message's rules, as a table over whole messages.

#include "ui/instance/HandOverMessage.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <string>
#include <vector>

namespace velodar {
namespace {

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A message with the given header, whatever the text says.
QByteArray Raw(quint32 dataNumber, quint32 length, const QByteArray& body) {
    // The 8-byte header holds the data number and then the length, each as a little-endian 32-bit
    // value. For example, Raw(0, 7, ...) starts with the data number 0 followed by the length 7.
    char header[8];
    qToLittleEndian<quint32>(dataNumber, header);
    qToLittleEndian<quint32>(length, header + 4);
    // The body is appended as given and never checked against the length field, which is how the
    // mismatch and truncation rows below are built.
    return QByteArray(header, 8) + body;
}

QByteArray WithZero(const QByteArray& text) {
    return text + QByteArray(1, '\0');
}

// One row of the decode table; dataNumber and text are compared only when check is Ok.
struct Case {
    const char* name;
    QByteArray bytes;
    HandOverCheck check;
    quint32 dataNumber; // when Ok
    QByteArray text;    // when Ok
};

TEST(HandOverMessage, DecodeTable) {
    const QByteArray link = "vel://|server|user1|/";
    const QByteArray fileName = "/home/u/Downloads/song.mp3";
    const QByteArray korean = Bytes("vel://|server|\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90|/");
    // 8191 bytes plus the terminator make a length of 8192, which the "longest text" row accepts.
    // "Over the cap" uses 8193 and gets TooLong, so the cap counts the terminator.
    const QByteArray longest(8191, 'a');
    const std::vector<Case> cases = {
        {"link", Raw(0, link.size() + 1, WithZero(link)), HandOverCheck::Ok, 0, link},
        {"bare scheme", Raw(0, 7, WithZero("vel://")), HandOverCheck::Ok, 0, "vel://"},
        {"upper-case scheme", Raw(0, 8, WithZero("VEL://x")), HandOverCheck::Ok, 0, "VEL://x"},
        {"Korean link", Raw(0, korean.size() + 1, WithZero(korean)), HandOverCheck::Ok, 0, korean},
        {"one slash short", Raw(1, 7, WithZero("VEL:/x")), HandOverCheck::Ok, 1, "VEL:/x"},
        {"file name", Raw(1, fileName.size() + 1, WithZero(fileName)), HandOverCheck::Ok, 1, fileName},
        {"empty text", Raw(1, 1, WithZero("")), HandOverCheck::Ok, 1, ""},
        {"longest text", Raw(1, 8192, WithZero(longest)), HandOverCheck::Ok, 1, longest},
        {"too-long marker", Raw(2, 1, WithZero("")), HandOverCheck::Ok, 2, ""},

        {"nothing at all", QByteArray(), HandOverCheck::TruncatedHeader, 0, {}},
        {"truncated header", Raw(0, 7, {}).left(7), HandOverCheck::TruncatedHeader, 0, {}},
        {"header only, length 0", Raw(0, 0, {}), HandOverCheck::NoTerminator, 0, {}},
        {"no terminator", Raw(0, 6, "vel://"), HandOverCheck::NoTerminator, 0, {}},
        {"zero inside", Raw(0, 9, Bytes(std::string("vel://\0x\0", 9))), HandOverCheck::ZeroInside, 0, {}},
        {"over the cap", Raw(1, 8193, WithZero(QByteArray(8192, 'a'))), HandOverCheck::TooLong, 0, {}},
        {"huge length, few bytes", Raw(1, 0xFFFFFFFFu, WithZero("a")), HandOverCheck::TooLong, 0, {}},
        {"length short of the bytes", Raw(0, 5, WithZero("vel://")), HandOverCheck::LengthMismatch, 0, {}},
        {"length past the bytes", Raw(0, 20, WithZero("vel://")), HandOverCheck::LengthMismatch, 0, {}},
        {"bytes after the message", Raw(0, 7, WithZero("vel://") + "x"), HandOverCheck::LengthMismatch, 0, {}},
        {"invalid UTF-8", Raw(0, 9, WithZero(Bytes("vel://\xC3\x28"))), HandOverCheck::BadUtf8, 0, {}},
        {"CP949 bytes", Raw(1, 5, WithZero(Bytes("\xB0\xA1\xB3\xAA"))), HandOverCheck::BadUtf8, 0, {}},
        {"link sent as other", Raw(1, 7, WithZero("vel://")), HandOverCheck::BadDataNumber, 0, {}},
        {"file sent as link", Raw(0, 2, WithZero("a")), HandOverCheck::BadDataNumber, 0, {}},
        {"unknown data number", Raw(7, 2, WithZero("a")), HandOverCheck::BadDataNumber, 0, {}},
        {"marker with a text", Raw(2, 2, WithZero("a")), HandOverCheck::BadDataNumber, 0, {}},
        {"marker with a link", Raw(2, 7, WithZero("vel://")), HandOverCheck::BadDataNumber, 0, {}},
        {"empty text sent as link", Raw(0, 1, WithZero("")), HandOverCheck::BadDataNumber, 0, {}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output.
        SCOPED_TRACE(c.name);
        const HandOverMessage m = DecodeHandOver(c.bytes);
        EXPECT_EQ(m.check, c.check);
        if (c.check == HandOverCheck::Ok) {
            EXPECT_EQ(m.dataNumber, c.dataNumber);
            EXPECT_EQ(m.text, c.text);
        } else {
            // A rejected message must carry no text at all, not even part of one.
            EXPECT_TRUE(m.text.isEmpty());
        }
    }
}

TEST(HandOverMessage, DataNumberTable) {
    const struct {
        QByteArray text;
        quint32 number;
    } cases[] = {
        {"vel://", 0},     {"VEL://", 0}, {"Vel://|s|u|/", 0}, {"vel://|server|user1|/", 0},
        {"VEL:/x", 1},     {"vel:", 1},   {"", 1},             {"/home/u/a.mp3", 1},
        {" vel://", 1},    {"xvel://", 1}, {"vel:\\\\", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HandOverDataNumber(c.text), c.number) << c.text.constData();
}

TEST(HandOverMessage, EncodeKeepsTheExactBytesAndRefusesWhatCannotPass) {
    for (const QByteArray& text : {QByteArray("vel://|server|user1|/"), QByteArray("VEL:/x"),
                                   QByteArray(""), QByteArray(8191, 'z'),
                                   Bytes("C:\\\xEC\x9D\x8C\xEC\x95\x85.mp3")}) {
        // The encoder picks the data number from the text itself, which the check on m.dataNumber
        // below confirms.
        const QByteArray wire = EncodeHandOver(text);
        // Header, text and one terminator. For example, "VEL:/x" is 6 bytes, so the wire is 8 + 6
        // + 1 = 15.
        ASSERT_EQ(wire.size(), 8 + text.size() + 1);
        // The header alone predicts the whole message size, so a reader knows how many bytes to
        // wait for.
        EXPECT_EQ(HandOverExpectedSize(wire.left(8)), wire.size());
        const HandOverMessage m = DecodeHandOver(wire);
        EXPECT_EQ(m.check, HandOverCheck::Ok);
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.dataNumber, HandOverDataNumber(text));
    }
    // 8192 text bytes plus the terminator make 8193, one over the cap.
    EXPECT_TRUE(EncodeHandOver(QByteArray(8192, 'z')).isEmpty()); // no room for the terminator
    // A zero inside the text would look like the terminator, so the encoder refuses such a text
    // and returns an empty array.
    EXPECT_TRUE(EncodeHandOver(Bytes(std::string("a\0b", 3))).isEmpty());
    // A lone 0xFF is not valid UTF-8, so the encoder returns nothing.
    EXPECT_TRUE(EncodeHandOver(Bytes("\xFF")).isEmpty());
}

TEST(HandOverMessage, ATextOverTheCapGoesAsAMarkerOnly) {
    const struct {
        QByteArray text;
        quint32 number; // of the marker; none for a text within the cap
        bool marker;
    } cases[] = {
        {"vel://" + QByteArray(8185, 'a'), 0, false}, // 8191 bytes: fits
        {"vel://" + QByteArray(8186, 'a'), kHandOverTooLong, true},
        {"VEL://|server|" + QByteArray(9000, 'u') + "|/", kHandOverTooLong, true},
        {QByteArray(8192, 'z'), kHandOverOther, true},
        {"vel:/" + QByteArray(9000, 'a'), kHandOverOther, true},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const QByteArray wire = EncodeTooLongHandOver(c.text);
        if (!c.marker) {
            EXPECT_TRUE(wire.isEmpty());
            continue;
        }
        // Whenever a marker is produced, the normal encoder refuses the same text, so a sender
        // never gets both.
        EXPECT_TRUE(EncodeHandOver(c.text).isEmpty());
        // 9 bytes: the 8-byte header and a lone terminator, with an empty text.
        ASSERT_EQ(wire.size(), 9);
        EXPECT_EQ(HandOverExpectedSize(wire.left(8)), 9);
        const HandOverMessage m = DecodeHandOver(wire);
        EXPECT_EQ(m.check, HandOverCheck::Ok);
        EXPECT_EQ(m.dataNumber, c.number);
        EXPECT_TRUE(m.text.isEmpty());
    }
}

// The result is 0 while fewer than 8 bytes are in, 8 + length once the header is complete (7 → 15,
// 8192 → 8200), and -1 for a length over the 8192 cap. That lets a reader drop the message as soon
// as the header arrives.
TEST(HandOverMessage, ExpectedSizeFromTheHeader) {
    EXPECT_EQ(HandOverExpectedSize({}), 0);
    EXPECT_EQ(HandOverExpectedSize(Raw(0, 7, {}).left(7)), 0);
    EXPECT_EQ(HandOverExpectedSize(Raw(0, 7, {})), 15);
    EXPECT_EQ(HandOverExpectedSize(Raw(0, 8192, {})), 8200);
    EXPECT_EQ(HandOverExpectedSize(Raw(0, 8193, {})), -1);
}

TEST(HandOverMessage, Utf8Table) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xEC\x82\xAC", true},             // a Hangul syllable
        {"\xF0\x9F\x98\x80", true},         // above the basic plane
        {"\xF4\x8F\xBF\xBF", true},         // the last code point
        {"\xC3", false},                    // cut short
        {"\xE2\x82", false},                // cut short
        {"\x80", false},                    // continuation first
        {"\xC0\xAF", false},                // overlong '/'
        {"\xE0\x80\xAF", false},            // overlong '/'
        {"\xED\xA0\x80", false},            // a surrogate
        {"\xF4\x90\x80\x80", false},        // above U+10FFFF
        {"\xFF", false},
        {"\xC3\x28", false},                // bad continuation
    };
    // The bytes are printed as hex, since most of them are not printable.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << QByteArray::fromStdString(c.bytes).toHex().constData();
}

} // namespace
} // namespace velodar
