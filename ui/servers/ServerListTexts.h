#pragma once
// The online servers page's captions, rows and menu as pure functions of a
// copied channel, so they are tested as tables without a display.

#include "ui/main/PageTexts.h"
#include "ui/pages/TransferListTexts.h"

#include "engine/serverlist/ServerListCopy.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

// Command ids carried by the actions of the page's menu.
enum EServerListCommand : int {
    CMD_SERVERS_FRIEND = 32794,
    CMD_SERVERS_DENY = 32795,
    CMD_SERVERS_CONNECT = 32796,
    CMD_SERVERS_REFRESH = 32803,
    CMD_SERVERS_LINK = 32839,
    CMD_SERVERS_LINK_HTML = 32840,
    CMD_SERVERS_NOTE = 32859,
};

enum EServerListColumn : int {
    SERVERS_COL_OWNER = 0,
    SERVERS_COL_TITLE,
    SERVERS_COL_SHARE,
    SERVERS_COL_PING,
    SERVERS_COL_OPENED,
    SERVERS_COLUMNS
};

struct CServerColumnSpec {
    const char* title;
    int width;
    int sortKind; // CListSortHelper's kind
};
const CServerColumnSpec& ServerListColumn(int column);

// The two channels of the combo box.
inline constexpr const char* kChannelNames[2] = {"해서버", "달서버"};

// A category's name (as the page starts) and its icon resource.
const char* CategoryName(int category);
int CategoryIcon(int category);
// "동영상\t(3)": the caption after each refresh.
std::string CategoryCaption(int category, int count);
// The six captions with the copy's counters.
std::vector<std::string> CategoryCaptions(const CServerChannelCopy& copy);
// "<B>전체:%d/%d</B>": records of both channels, records of this one.
std::string TotalsText(int bothCount, int channelCount);
inline constexpr const char* kTotalsStartText = "<B>전체:0</B>";

std::string ShareText(std::uint32_t shareable);
// "%d" for a known ping, "N/A" otherwise.
std::string PingText(std::int32_t ping);
// Month/day hour:minute:second in local time.
std::string OpenTimeText(std::uint32_t openTime);
// Icon 369 with the record's icon flag, 370 without.
int RowIcon(std::uint32_t iconFlag);

// One row: the owner's ID and where the server is (never read back from
// the texts), and what it shows.
struct CServerListRow {
    std::string userId;
    std::uint32_t address = 0; // network order
    std::uint16_t tcpPort = 0; // network order
    int icon = 370;
    std::array<std::string, SERVERS_COLUMNS> texts;
};
CServerListRow MakeServerListRow(const CServerRow& server);
// The rows of a category in list order; with shareOnly, only the servers
// whose shareable flag is 1.
std::vector<CServerListRow> MakeServerListRows(const CServerChannelCopy& copy, int category, bool shareOnly);

using CServerMenuItem = CMenuItemState;
// The list's menu: on a row everything is enabled and "접속" is the
// default; off a row everything is grey, the refresh included.
std::vector<CServerMenuItem> ServerListMenuStates(bool rowUnderClick);

// Texts of the page's commands.
inline constexpr const char* kConnectLoggedOutQuestion = kNotLoggedInQuestion;
inline constexpr const char* kServerListHelpPath = "/help/menual6.php";

} // namespace velodar
