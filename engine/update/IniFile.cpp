#include "engine/update/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>

namespace velodar {

namespace {

// A version file is a few lines; anything larger is read only this far.
constexpr size_t kMaxIniBytes = 1 << 20;

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value of key in section; with no key, "" when the section is there.
std::optional<std::string> FindValue(const std::string& path, const char* section, const char* key) {
    if (!section)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read as far as the file goes: a buffer of the whole cap, zeroed on
    // every one of the several reads an update check makes, cost more than
    // reading the few lines themselves.
    std::string text;
    char chunk[4096];
    while (text.size() < kMaxIniBytes) {
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, kMaxIniBytes - text.size())));
        if (in.gcount() <= 0)
            break;
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    std::string_view all(text);
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        all.remove_prefix(3);

    bool inSection = false;
    while (!all.empty()) {
        size_t eol = all.find('\n');
        std::string_view line = Trim(all.substr(0, eol));
        all = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            inSection = SameNoCase(Trim(line.substr(1, close - 1)), section);
            if (inSection && !key)
                return std::string();
            continue;
        }
        if (!inSection || !key)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (!SameNoCase(Trim(line.substr(0, eq)), key))
            continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace

bool IniHasSection(const std::string& path, const char* section) {
    return FindValue(path, section, nullptr).has_value();
}

std::string ReadIniString(const std::string& path, const char* section, const char* key, const std::string& def,
                          size_t maxChars) {
    auto value = FindValue(path, section, key);
    if (!value || value->empty())
        return def.substr(0, maxChars);
    return value->substr(0, maxChars);
}

int ReadIniInt(const std::string& path, const char* section, const char* key, int def) {
    auto value = FindValue(path, section, key);
    if (!value || value->empty())
        return def;
    std::string_view s(*value);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Wraps like the 32-bit conversion it stands in for; a version number
    // never comes near that.
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

} // namespace velodar
