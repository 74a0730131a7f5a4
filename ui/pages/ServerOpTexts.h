#pragma once
// The server-operation page's rows, menus and texts as pure functions of
// copied data, so they are tested as tables without a display.

#include "ui/main/PageTexts.h"
#include "ui/pages/TransferListTexts.h"

#include "engine/fileserver/ServedTransferCommands.h"
#include "engine/fileserver/ServedTransferList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

// Command ids carried by the actions of the page's menus and buttons.
enum EServerOpCommand : int {
    CMD_SERVED_STOP = 32810,
    CMD_SERVED_REMOVE = 32811,
    CMD_SERVED_DENY = 32812,
    CMD_SERVED_BROWSE = 32813,
    CMD_SERVED_FRIEND = 32814,
    CMD_SERVED_REMOVE_FINISHED = 32815,
    CMD_SERVED_LINK = 32855,
    CMD_SERVED_LINK_HTML = 32856,
    CMD_SERVED_NOTE = 32861,
    CMD_VISITOR_BROWSE = 32835,
    CMD_VISITOR_FRIEND = 32836,
    CMD_VISITOR_DENY = 32837,
    CMD_VISITOR_KICK = 32838,
    CMD_VISITOR_LINK = 32857,
    CMD_VISITOR_LINK_HTML = 32858,
    CMD_VISITOR_NOTE = 32863,
};

// Columns of the transfer list.
enum EServedColumn : int {
    SERVED_COL_STATE = 0,
    SERVED_COL_DIRECTION,
    SERVED_COL_PEER,
    SERVED_COL_NAME,
    SERVED_COL_PROGRESS,
    SERVED_COL_SPEED,
    SERVED_COL_SIZE,
    SERVED_COL_AMOUNT,
    SERVED_COL_REMAINING,
    SERVED_COLUMNS
};

const CTableColumnSpec& ServedColumn(int column);

// "DN" image 1, "UP" image 0.
int ServedDirectionImage(std::uint32_t direction);

// "0k" before a second has passed, else "%.1fk" (never negative).
std::string ServedSpeedText(std::int64_t elapsedSeconds, double speedKBps);
// "00:00:00" for an entry that does not run; a running one's time left, or a
// neutral text while its speed is 0.
std::string ServedRemainingText(std::uint8_t state, std::int64_t remainingSeconds);

// One row of the list: its identity (never read back from the texts) and
// what it shows.
struct CServedRow {
    CServedTransferKey key;
    std::uint8_t state = 0;
    bool hasSession = false;
    std::array<std::string, SERVED_COLUMNS> texts;
    int stateImage = 2;
    int directionImage = 0;
};
CServedRow MakeServedRow(const CServedTransferCopy& copy);
std::vector<CServedRow> MakeServedRows(const std::vector<CServedTransferCopy>& copies);

// Total speeds of the running entries past their first second, KB/s.
using CServedSpeeds = CListSpeeds;
CServedSpeeds SumServedSpeeds(const std::vector<CServedTransferCopy>& copies);

std::string SpeedLimitText(int limitSpeed);

// The transfer list's menu: rowUnderClick false disables everything; with
// several rows selected everything is enabled; one row by its state.
std::vector<CMenuItemState> ServedMenuStates(bool rowUnderClick, int selectedRows, std::uint8_t state);
// The visitor box's menu.
std::vector<CMenuItemState> VisitorMenuStates(bool hasSelection);

// Texts of the page's commands.
inline constexpr const char* kRemoveRunningText =
    "전송중에는 목록을 삭제할수 없습니다. \r\n전송을 중지하고 삭제하십시오.";
inline constexpr const char* kBrowseLoggedOutLog = kNotLoggedInBrowseLog;
inline constexpr const char* kBrowseLoggedOutQuestion = kNotLoggedInQuestion;
inline constexpr const char* kBrowseNotListedLog = kServerNotListedLog;

} // namespace velodar
