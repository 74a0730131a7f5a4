/*
 * Widget-free helpers for the share dialogs: rights bits are turned into their row text and back
 * through one table of bit and word pairs, blanks are trimmed, and the folder form is checked in a
 * fixed order that returns the first message that keeps the dialog open. Both rights conversions
 * walk kRightFields, so the text's columns follow browse, download, upload, adult.
 */
#include "ui/settings/ShareTexts.h"

#include "engine/store/AppDatabase.h"
#include "platform/text/Cp949.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {

namespace {

struct CRightField {
    int bit;
    const char* word;
};
// The order sets RightsText's columns; RightsFromText only searches for each word, so order does
// not matter there. For example, browse plus upload gives "탐색 ---- 업 ---- ".
const CRightField kRightFields[4] = {
    {PERM_BROWSE, "탐색"}, {PERM_DOWNLOAD, "다운"}, {PERM_UPLOAD, "업"}, {PERM_ADULT, "성인"}};

// These are the six characters the C locale's isspace accepts, tested per byte, so no byte of a
// multibyte UTF-8 sequence (all 0x80 or above) is ever taken for a blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool HasControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

} // namespace

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    // An empty or all-blank text stops with begin equal to end and gives an empty string.
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string RightsText(int bits) {
    std::string text;
    for (const CRightField& field : kRightFields)
        text += (bits & field.bit) ? std::string(field.word) + " " : std::string("---- ");
    return text;
}

int RightsFromText(const std::string& text) {
    int bits = 0;
    for (const CRightField& field : kRightFields)
        if (text.find(field.word) != std::string::npos)
            bits |= field.bit;
    return bits;
}

// The order decides the message: the name is trimmed first, so a name of only blanks is reported
// as missing, and the backslash test runs before the emptiness test, so a name holding one gets
// that message even with an empty path.
std::optional<std::string> CheckFolderFields(CFolderFields* fields) {
    fields->name = TrimBlanks(fields->name);
    const std::string& name = fields->name;
    if (name.find('\\') != std::string::npos)
        return std::string(kBackslashText);
    if (name.empty() || fields->path.empty())
        return std::string(kNameOrPathMissingText);
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos || HasControl(name))
        return std::string(kNameBadCharText);
    if (name == "." || name == "..")
        return std::string(kNameDotsText);
    // A negative length marks a name with no CP949 form; testing it first means the byte limit is
    // only measured for names that have one.
    if (Cp949Length(name) < 0)
        return std::string(kNameNoWireFormText);
    if (WireBytes(name) > kShareNameLimit)
        return std::string(kNameTooLongText);
    if (WireBytes(fields->path) > kSharePathLimit)
        return std::string(kPathTooLongText);
    if (WireBytes(fields->note) > kShareNoteLimit)
        return std::string(kNoteTooLongText);
    return std::nullopt;
}

int RightsBits(const CRightsFields& fields) {
    return (fields.browse ? PERM_BROWSE : 0) | (fields.download ? PERM_DOWNLOAD : 0) |
           (fields.upload ? PERM_UPLOAD : 0) | (fields.adult ? PERM_ADULT : 0);
}

void SetRightsBits(CRightsFields* fields, int bits) {
    fields->browse = (bits & PERM_BROWSE) != 0;
    fields->download = (bits & PERM_DOWNLOAD) != 0;
    fields->upload = (bits & PERM_UPLOAD) != 0;
    fields->adult = (bits & PERM_ADULT) != 0;
}

} // namespace velodar
