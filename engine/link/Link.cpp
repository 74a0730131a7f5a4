#include "engine/link/Link.h"

#include "platform/text/Cp949.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace velodar {

namespace {

// Swaps one character for another: file links carry blanks as '*', and CFileLink turns them back.
std::string Stars(std::string_view text, char from, char to) {
    std::string out(text);
    for (char& c : out)
        if (c == from)
            c = to;
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A decimal size of 0 or more; false for anything else.
bool ParseSize(std::string_view text, int64_t* out) {
    if (text.empty())
        return false;
    // from_chars accepts a leading '-', so the check on *out rejects negatives; end must reach the
    // text's end, so "12x" fails.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && *out >= 0;
}

// The fields of a link text: at most 6, a field counting only when a "|"
// ends it, so the trailing "/" is none.
std::vector<std::string_view> SplitFields(std::string_view rest) {
    std::vector<std::string_view> fields;
    while (fields.size() < 6) {
        size_t bar = rest.find('|');
        if (bar == std::string_view::npos)
            break;
        fields.push_back(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    return fields;
}

bool IsFileLink(const std::vector<std::string_view>& fields) {
    return fields.size() == 6 && Upper(fields[0]) == "VEL://" && Upper(fields[1]) == "FILE";
}

} // namespace

CUserServerLink::CUserServerLink(std::string_view userId)
    : m_userId(TruncateCp949(userId, CFileLink::kMaxUserIdBytes)) {}

// Stars turns each '*' of the link text back into a blank before the names are cut to
// kMaxPathBytes.
CFileLink::CFileLink(std::string_view userId, std::string_view folderPath, std::string_view fileName, int64_t size)
    : m_userId(TruncateCp949(userId, kMaxUserIdBytes)),
      m_folderPath(TruncateCp949(Stars(folderPath, '*', ' '), kMaxPathBytes)),
      m_fileName(TruncateCp949(Stars(fileName, '*', ' '), kMaxPathBytes)),
      m_size(size) {}

std::unique_ptr<CLink> ParseLink(const char* text) {
    if (!text)
        return nullptr;
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() < 3 || Upper(fields[0]) != "VEL://")
        return nullptr;
    const std::string kind = Upper(fields[1]);
    if (IsFileLink(fields)) {
        int64_t size = 0;
        if (!ParseSize(fields[5], &size))
            return nullptr;
        return std::make_unique<CFileLink>(fields[2], fields[3], fields[4], size);
    }
    if (kind == "SERVER" && fields.size() == 3)
        return std::make_unique<CUserServerLink>(fields[2]);
    return nullptr;
}

std::optional<std::string> OversizedFileLinkName(const char* text) {
    if (!text)
        return std::nullopt;
    const std::vector<std::string_view> fields = SplitFields(text);
    // Only an all-digit size field reaches the parse, so an out-of-range result means a size too
    // large for int64_t rather than malformed text.
    if (!IsFileLink(fields) || fields[5].empty() ||
        fields[5].find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t size = 0;
    const auto [end, ec] = std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), size);
    (void)end;
    if (ec != std::errc::result_out_of_range)
        return std::nullopt;
    // The size is not kept: the link is built only to apply the same star and truncation rules to
    // the file name.
    return CFileLink(fields[2], fields[3], fields[4], 0).GetFileName();
}

// Escapes the five characters that can end or change an HTML element or attribute; every other
// byte, CP949 ones included, passes unchanged.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string MakeServerLink(std::string_view userId) {
    return "vel://|server|" + std::string(userId) + "|/";
}

std::string MakeServerLinkHtml(std::string_view userId) {
    const std::string id = HtmlEscape(userId);
    return "<A HREF=vel://|server|" + id + "|/>" + id + "의 서버</A> ";
}

std::string MakeFileLink(std::string_view userId, std::string_view folderPath, std::string_view fileName,
                         int64_t size) {
    return "vel://|file|" + std::string(userId) + "|" + Stars(folderPath, ' ', '*') + "|" +
        Stars(fileName, ' ', '*') + "|" + std::to_string(size) + "|/";
}

std::string MakeFileLinkHtml(std::string_view userId, std::string_view folderPath, std::string_view fileName,
                             int64_t size) {
    // The anchor's target has no quotes around it, so a blank or ">" would end
    // it: both are escaped or already turned into "*".
    return "<A HREF=" + HtmlEscape(MakeFileLink(userId, folderPath, fileName, size)) + ">" + HtmlEscape(fileName) +
        "</A>";
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

namespace {
// Only called after IsHexDigit has accepted the character.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}
} // namespace

std::string UrlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "a%41b" gives "aAb"; a "%" not followed by two hex digits, as in "%4" or "%zz",
        // is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PrepareOutsideLink(std::string_view text) {
    std::string s = UrlUnescape(text);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A second pass, for lowercase only: "%257c" unescapes to "%7c" above and becomes "|"
        // here, so doubly encoded bars still separate fields.
        if (s.compare(i, 3, "%7c") == 0) {
            out += '|';
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace velodar
