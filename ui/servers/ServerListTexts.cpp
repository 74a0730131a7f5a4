/*
 * Holds the fixed tables and the pure text functions behind the online servers page: category
 * names and icons, column specs, captions, totals, the share, ping and open-time texts, rows and
 * menu states. MakeServerListRows walks a channel copy in list order, keeps the records of one
 * category (and, if asked, only the sharing ones), and makes each into a row through
 * MakeServerListRow, which fills every column's text. Indexes outside the tables fall back to a
 * default instead of reading past them.
 */
#include "ui/servers/ServerListTexts.h"

#include "controls/report/ListSortHelper.h"

#include <cstdio>
#include <ctime>

namespace velodar {

namespace {

struct CCategorySpec {
    const char* name;
    int icon;
};
// Indexed by category number, in the order the captions are shown.
const CCategorySpec kCategories[kServerCategories] = {
    {"동영상", 361}, {"이미지", 359}, {"음악", 363}, {"유틸", 362}, {"게임", 358}, {"기타", 360},
};

// In EServerListColumn order. Ping uses the kSize sort kind while the other columns use text
// kinds.
const CServerColumnSpec kColumns[SERVERS_COLUMNS] = {
    {"운영자", 100, CListSortHelper::kText},  {"제목", 300, CListSortHelper::kText},
    {"파일공유", 65, CListSortHelper::kText}, {"Ping", 50, CListSortHelper::kSize},
    {"개설시간", 100, CListSortHelper::kText2},
};

} // namespace

const CServerColumnSpec& ServerListColumn(int column) {
    // An out-of-range column falls back to column 0, so column 7 gets the owner column's spec.
    if (column < 0 || column >= SERVERS_COLUMNS)
        column = 0;
    return kColumns[column];
}

const char* CategoryName(int category) {
    // An out-of-range category gets an empty name and icon 0.
    if (category < 0 || category >= kServerCategories)
        return "";
    return kCategories[category].name;
}

int CategoryIcon(int category) {
    if (category < 0 || category >= kServerCategories)
        return 0;
    return kCategories[category].icon;
}

std::string CategoryCaption(int category, int count) {
    // For example, category 0 with a count of 3 gives its name, a tab, then "(3)".
    return std::string(CategoryName(category)) + "\t(" + std::to_string(count) + ")";
}

std::vector<std::string> CategoryCaptions(const CServerChannelCopy& copy) {
    std::vector<std::string> out;
    // The counts come from the copy, one per category, indexed by category.
    for (int c = 0; c < kServerCategories; ++c)
        out.push_back(CategoryCaption(c, copy.categories[c]));
    return out;
}

std::string TotalsText(int bothCount, int channelCount) {
    // For example, 12 records in both channels and 5 in this one give "<B>전체:12/5</B>".
    return "<B>전체:" + std::to_string(bothCount) + "/" + std::to_string(channelCount) + "</B>";
}

// Any nonzero flag reads as sharing, while the share-only filter keeps only flag 1; a flag of 2 is
// shown as sharing but filtered out.
std::string ShareText(std::uint32_t shareable) { return shareable != 0 ? "공유중" : "Unknown"; }

// Any negative ping gives "N/A"; 0 is shown as "0".
std::string PingText(std::int32_t ping) { return ping >= 0 ? std::to_string(ping) : "N/A"; }

std::string OpenTimeText(std::uint32_t openTime) {
    const std::time_t t = static_cast<std::time_t>(openTime);
    std::tm local{};
    // The field holds seconds since the epoch; if the conversion fails, the text is empty.
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    // tm_mon counts from 0, hence the +1: March 7, 09:05:00 gives "03/07 09:05:00".
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

int RowIcon(std::uint32_t iconFlag) { return iconFlag != 0 ? 369 : 370; }

CServerListRow MakeServerListRow(const CServerRow& server) {
    CServerListRow row;
    row.userId = server.userId;
    row.address = server.address;
    row.tcpPort = server.tcpPort;
    row.icon = RowIcon(server.iconFlag);
    // The owner column shows the user ID, but commands use row.userId rather than this text.
    row.texts[SERVERS_COL_OWNER] = server.userId;
    row.texts[SERVERS_COL_TITLE] = server.title;
    row.texts[SERVERS_COL_SHARE] = ShareText(server.shareable);
    row.texts[SERVERS_COL_PING] = PingText(server.ping);
    row.texts[SERVERS_COL_OPENED] = OpenTimeText(server.openTime);
    return row;
}

std::vector<CServerListRow> MakeServerListRows(const CServerChannelCopy& copy, int category, bool shareOnly) {
    std::vector<CServerListRow> rows;
    for (const CServerRow& server : copy.servers) {
        if (server.category != category)
            continue;
        // Only a flag of exactly 1 passes the share-only filter.
        if (shareOnly && server.shareable != 1)
            continue;
        rows.push_back(MakeServerListRow(server));
    }
    return rows;
}

std::vector<CServerMenuItem> ServerListMenuStates(bool rowUnderClick) {
    static const struct {
        int command;
        const char* text;
    } kItems[] = {
        {CMD_SERVERS_CONNECT, "접속"},
        {CMD_SERVERS_FRIEND, "친구 등록"},
        {CMD_SERVERS_DENY, "접근 거부자 등록"},
        {CMD_SERVERS_REFRESH, "목록 새로고침"},
        {CMD_SERVERS_LINK, "서버 링크 복사하기"},
        {CMD_SERVERS_LINK_HTML, "서버 링크 복사하기(HTML)"},
        {CMD_SERVERS_NOTE, "쪽지 보내기"},
    };
    std::vector<CServerMenuItem> out;
    for (const auto& item : kItems)
        out.push_back({item.command, item.text, rowUnderClick, rowUnderClick && item.command == CMD_SERVERS_CONNECT});
    return out;
}

} // namespace velodar
