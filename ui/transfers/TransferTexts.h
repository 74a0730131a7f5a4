#pragma once
// The my-transfers page's rows, menus and texts as pure functions of copied
// queue items, so they are tested as tables without a display.

#include "engine/transfer/TransferManager.h"
#include "ui/main/PageTexts.h"
#include "ui/pages/TransferListTexts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

// Command ids carried by the actions of the page's menus and buttons.
enum EClientTransferCommand : int {
    CMD_CLIENT_DELETE = 32804,
    CMD_CLIENT_STOP = 32805,
    CMD_CLIENT_RESEND = 32806,
    CMD_CLIENT_OPEN = 32807,
    CMD_CLIENT_OPEN_FOLDER = 32808,
    CMD_CLIENT_REMOVE_DONE_PEER = 32809,
    CMD_CLIENT_REMOVE_DONE_ALL = 32816,
    CMD_CLIENT_DELETE_WITH_FILE = 32817,
    CMD_CLIENT_FILE_LINK = 32849,
    CMD_CLIENT_FILE_LINK_HTML = 32850,
    CMD_PEER_BROWSE = 32835,
    CMD_PEER_FRIEND = 32836,
    CMD_PEER_DENY = 32837,
    CMD_PEER_LINK = 32857,
    CMD_PEER_LINK_HTML = 32858,
    CMD_PEER_NOTE = 32863,
};

// Columns of the transfer list.
enum EClientColumn : int {
    CLIENT_COL_STATE = 0,
    CLIENT_COL_MODE,
    CLIENT_COL_NAME,
    CLIENT_COL_PROGRESS,
    CLIENT_COL_SPEED,
    CLIENT_COL_SIZE,
    CLIENT_COL_AMOUNT,
    CLIENT_COL_REMAINING,
    CLIENT_COL_STATUS,
    CLIENT_COLUMNS
};

const CTableColumnSpec& ClientColumn(int column);

// The mode's text and row image (0 upload, 1 download).
std::string ClientModeText(int mode);
int ClientModeImage(int mode);

// KB/s of this run over elapsed seconds; 0 while no second has passed and
// never negative.
double ClientSpeedKBps(std::int64_t bytesThisRun, std::int64_t elapsedSeconds);
// "0.0k" while no second has passed, else "%.1fk".
std::string ClientSpeedText(std::int64_t elapsedSeconds, double speedKBps);
// Seconds left at that speed (truncated, never negative); -1 while the speed
// is 0.
std::int64_t ClientRemainingSeconds(std::int64_t size, std::int64_t bytes, double speedKBps);

// One row of the list: its identity (never read back from the texts) and
// what it shows.
struct CClientRow {
    std::string peerId;
    std::string name;         // the item's name as the queue holds it
    std::string remoteFolder;
    std::string localPath;    // the file on this machine as the worker named it
    int mode = 0;
    int state = 0;
    std::int64_t size = 0;
    std::array<std::string, CLIENT_COLUMNS> texts;
    int stateImage = 2;
    int modeImage = 0;
};
// active: the queue's running item, whose speed, time left and empty status
// the timer refreshes; any other row shows its stored status text and
// "00:00:00".
CClientRow MakeClientRow(const std::string& peerId, const CTransferSession::CItemView& item, bool active);
std::vector<CClientRow> MakeClientRows(const std::string& peerId,
                                       const std::vector<CTransferSession::CItemView>& items);

// The base name a file link carries: the item's last path component (a
// folder download's name holds its sub-folders, an upload's its local path).
std::string LinkFileName(const std::string& itemName);

// Total speeds of each queue's first running item past its first second,
// KB/s, at that time.
using CClientSpeeds = CListSpeeds;
CClientSpeeds SumClientSpeeds(const std::vector<CTransferManager::CQueueView>& queues, std::uint32_t now);

using CMenuEntry = CMenuItemState;
// The transfer list's menu: rowUnderClick false disables everything; with
// several rows selected by the rule for several; one row by its state.
std::vector<CMenuEntry> TransferMenuStates(bool rowUnderClick, int selectedRows, int state);
// The peer list's menu.
std::vector<CMenuEntry> PeerMenuStates(bool hasSelection);

// Texts of the page's commands.
inline constexpr const char* kDeleteRunningText =
    "전송중인 파일은 리스트에서 삭제할수 없습니다. 전송을 중지하세요";
inline constexpr const char* kPeerBrowseLoggedOutLog = kNotLoggedInBrowseLog;
inline constexpr const char* kPeerBrowseLoggedOutQuestion = kNotLoggedInQuestion;
inline constexpr const char* kPeerNotListedLog = kServerNotListedLog;
inline constexpr const char* kTransfersHelpPath = "/help/menual7.php";

} // namespace velodar
