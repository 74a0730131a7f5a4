/*
 * Implements the settings pages' widget-free rules declared in the header: the twenty fixed server
 * descriptions, one of them built from the web domain; the window thread's one generator; the
 * users-list item texts and their mapping to stored values; an atoi-style port parser; the radio
 * buttons' mapping to and from stored numbers; and the text checks that count CP949 bytes. Each
 * function works only from its arguments and returns a value, except UiRandom, whose generator
 * lives for the whole run.
 */
#include "ui/settings/SettingsTexts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "platform/text/Cp949.h"

namespace velodar {

namespace {

// Row 16 is null because RandomDescription builds that row from the web domain and never reads
// this slot; every other index returns its string from here.
const char* const kDescriptions[20] = {
    "전송속도 췩오~! 빠방한 자료!",
    "파일 공유 합니다.!",
    "영화, 유틸, 음악~~ 없는게 없다!",
    "맘껏 퍼 가세요!",
    "영화&유틸리티&만화&드라마",
    "★★★속생속사★★★",
    "슈퍼컴퓨터~~최신영화!",
    "엘레강스 서버ㅋㅋ",
    "MUSIC",
    "MOVIE",
    "UTIL",
    "모든 최신 유틸 모음",
    "벨로다로 누리는 무한공유",
    "제목 없음 -_-;;",
    "들어오지 마세요!",
    "벨로다 쵝오!! -0-;",
    nullptr, // the web domain's row
    "배고파요!",
    "파일 받아가지마세요!",
    "인기 빠방한 서버입니다.",
};

} // namespace

std::string RandomDescription(int index, const std::string& webDomain) {
    // C++ % keeps the dividend's sign, so a negative index gives -19..-1, and adding 20 folds it
    // into 1..19. For example, -3 % 20 is -3, which becomes 17.
    index %= 20;
    if (index < 0)
        index += 20;
    if (index == 16)
        return "I Love " + webDomain + " <--뭐야 ㅋㅋ ^^;;";
    return kDescriptions[index];
}

std::string WebDomainForDescription(const std::string& webHostUrl) {
    std::string host = webHostUrl;
    if (const size_t scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    if (const size_t end = host.find_first_of("/:"); end != std::string::npos)
        host.resize(end);
    for (char& c : host)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return host;
}

CUiRandom& UiRandom() {
    // A function-local static is built once, on the first call, and is then shared by every
    // caller, so the sequence continues across dialogs within one run.
    static CUiRandom random;
    return random;
}

std::string UsersItemText(int users) {
    char text[16];
    // %2d pads one-digit counts with a space, as in " 1 명", so sorting as text keeps numeric order
    // for 1..50. The widest int, "-2147483648", plus the suffix takes 15 bytes, which fits the
    // 16-byte buffer with its terminator.
    std::snprintf(text, sizeof text, "%2d 명", users);
    return text;
}

int UsersIndexFromStored(std::uint32_t stored) {
    // A value with the top bit set is negative as int32 and selects item 5. For example,
    // 0xFFFFFFFF gives 5, 50 gives -1 and 7 gives 7.
    if (static_cast<std::int32_t>(stored) < 0)
        return 5;
    if (stored >= static_cast<std::uint32_t>(kUsersItems))
        return -1;
    return static_cast<int>(stored);
}

std::uint32_t UsersStoredFromIndex(int index) {
    // An index out of range, including -1 for no selection, stores 5, the same item that a
    // negative stored value loads as.
    return index < 0 || index >= kUsersItems ? 5u : static_cast<std::uint32_t>(index);
}

std::uint32_t PortFromText(const std::string& text) {
    size_t i = 0;
    // Skips space and '\t'..'\r' (tab, newline, vertical tab, form feed and carriage return), the
    // set that isspace uses in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping to INT_MAX + 1 stops a long digit string from overflowing, and still lets
        // "-2147483648" become INT_MIN once the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    // For example, "99999999999" saturates at 2147483647, while "-5" stays -5 and is returned as
    // 4294967291 through the int32 cast.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

std::string PortText(std::uint32_t stored) { return std::to_string(stored); }

// Stored 1 and 2 select 1102 and 1103; any other value, 0 included, selects 1101, and
// ContinueRecvValue reverses this, storing 0 for an unknown button. Each of the other three groups
// maps 0 to one button and any nonzero value to the other, and stores 1 for every button except
// its zero one.
int ContinueRecvButton(std::uint32_t stored) { return stored == 1 ? 1102 : stored == 2 ? 1103 : 1101; }
std::uint32_t ContinueRecvValue(int button) { return button == 1102 ? 1u : button == 1103 ? 2u : 0u; }
int ServerRecvButton(std::uint32_t stored) { return stored != 0 ? 1107 : 1108; }
std::uint32_t ServerRecvValue(int button) { return button == 1108 ? 0u : 1u; }
int TempFileButton(std::uint32_t stored) { return stored != 0 ? 1112 : 1111; }
std::uint32_t TempFileValue(int button) { return button == 1111 ? 0u : 1u; }
int ExistFileButton(std::uint32_t stored) { return stored != 0 ? 1110 : 1109; }
std::uint32_t ExistFileValue(int button) { return button == 1109 ? 0u : 1u; }

std::optional<std::string> CheckServerDescription(const std::string& text) {
    // The character check comes before the byte limit, so text that has no CP949 form gets the
    // character message whatever its length.
    if (Cp949Length(text) < 0)
        return std::string("서버설명에 쓸 수 없는 문자가 있습니다. 한글, 영문, 숫자와 기호로 적어 주세요.");
    if (WireBytes(text) > kServerNameLimit)
        return std::string("서버설명은 50바이트(한글 25자)까지 적을 수 있습니다.");
    return std::nullopt;
}

std::optional<std::string> CheckNoticeText(const std::string& text) {
    if (Cp949Length(text) < 0)
        return std::string("공지내용에 쓸 수 없는 문자가 있습니다. 한글, 영문, 숫자와 기호로 적어 주세요.");
    // Uses the same order as the description check, with the notice's 1999-byte limit.
    if (WireBytes(text) > kNoticeLimit)
        return std::string("공지내용은 1999바이트까지 적을 수 있습니다.");
    return std::nullopt;
}

} // namespace velodar
