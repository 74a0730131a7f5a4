#pragma once
// The server explorer's rules that need no window: what kind of path the
// page stands on, the parent of a path, the texts of its rows and lines,
// the enable and default states of the entry list's menu, and the folder
// download dialog's name rules.

#include "engine/store/AppDatabase.h"
#include "ui/main/PageTexts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velodar {

// Right bits of a shared folder, as the serving side stores and sends them.
inline constexpr int kExpRightBrowse = PERM_BROWSE;
inline constexpr int kExpRightDownload = PERM_DOWNLOAD;
inline constexpr int kExpRightUpload = PERM_UPLOAD;
inline constexpr int kExpRightAdult = PERM_ADULT;
// The youngest age that may enter adult folders.
inline constexpr std::uint32_t kExpAdultAge = 19;
// The longest current path (wire bytes) the commands accept.
inline constexpr std::size_t kExpMaxCommandPath = 260;

// The page's texts.
inline constexpr const char* kExpNoServerText = "탐색중인 서버가 없습니다.";
inline constexpr const char* kExpTreeRootSuffix = "의 서버";
inline constexpr const char* kExpFolderKindText = "파일폴더";
inline constexpr const char* kExpConnectLoggedOutLog = "서버를 시작하셔야 사용하실수 있습니다.";
inline constexpr const char* kExpLoggedOutQuestion = kNotLoggedInQuestion;
inline constexpr const char* kExpEmptyIdLog =
    "아이디를 입력하시고 접속버튼을 누르시면 바로 그 사용자의 서버에 접속할수 있습니다.";
inline constexpr const char* kExpNotListedLog = kServerNotListedLog;
inline constexpr const char* kExpAdultFolderLog = "성인 권한의 폴더 입니다.";
// Why the peer refused to count a folder for its download, by the peer's
// status (255 also when the folder holds more files than a summary counts).
std::string ExpFolderSummaryRefusal(int status);
// A folder whose path is longer than a request may carry.
inline constexpr const char* kExpPathTooLongLog = "폴더의 경로가 260바이트를 넘어 열 수 없습니다.";
inline constexpr const char* kExpRootFolderDownloadLog = "이 경로는 폴더 다운로드가 불가능 합니다.";
inline constexpr const char* kExpBadPathLog = "잘못된 경로입니다.";
inline constexpr const char* kExpBadRequestPathLog = "잘못된 경로에 대한 요청입니다.";
inline constexpr const char* kExpInvalidPathLog = "유효하지 않은 경로입니다.";
inline constexpr const char* kExpRootTransferLog = "ROOT에서는 업로드 다운로드를 하실수 없습니다.";
inline constexpr const char* kExpNoDownloadRightLog = "이 폴더에서 파일을 다운로드 할수있는 권한이 없습니다.";
inline constexpr const char* kExpNoUploadRightLog = "이 폴더에서 파일을 업로드 할수있는 권한이 없습니다.";
inline constexpr const char* kExpUploadDialogTitle = "업로드할 파일을 선택해 주세요";
inline constexpr const char* kExpHelpPath = "/help/menual5.php";
inline constexpr const char* kExpBoardPath = "/perboard/comm_list.php?ruid=";
// "'%s' 폴더를 다운로드 합니다" with the remote folder.
std::string ExpFolderDownloadLog(const std::string& folder);
// A folder download that could not go on: the session ended before the
// listing could be asked for, or the request could not be sent.
std::string ExpFolderDownloadFailedLog(const std::string& folder);

// The folder download dialog's texts.
inline constexpr const char* kExpFolderDialogTitle = "폴더 다운로드 - 폴더 설정";
inline constexpr const char* kExpEmptyFolderNameText = "다운로드 폴더 이름을 입력해 주세요";
inline constexpr const char* kExpBadFolderCharsText = "\\/:*?\"<>| 는 폴더 이름으로 적당하지 않습니다. ";
inline constexpr const char* kExpUnusableFolderNameText =
    "'.', '..', 제어 문자나 전송할 수 없는 글자가 든 이름은 폴더 이름으로 쓸 수 없습니다.";

enum class EExplorerPath { Root, Share, Deeper, Invalid };

// The class of the current path; *topFolder gets the shared folder's name
// (empty for the root and an invalid path).
EExplorerPath ExpClassifyPath(const std::string& path, std::string* topFolder = nullptr);

// The listing "위로" asks for: the text before the last backslash, or "\"
// when that backslash is the first or second byte. Nothing for an empty path.
std::optional<std::string> ExpParentPath(const std::string& path);

// The path line: its caption "현재 경로 : " and the path with ">" for "\",
// plain text (the path is the peer's text, shown as it stands).
inline constexpr const char* kExpPathCaption = "현재 경로 : ";
std::string ExpPathLineText(const std::string& path);
// The kind column of a file: its extension without the dot, "화일" without one.
std::string ExpFileKindText(const std::string& name);
// "업로드(현재/최대) : %d/%d  업로드속도 : %dkb/sec".
std::string ExpUploadCounterText(std::uint32_t current, std::uint32_t limit, std::uint32_t speed);

// Command ids of the entry list's menu.
enum EExplorerCommand : int {
    CMD_EXP_DOWNLOAD = 32797,
    CMD_EXP_UPLOAD = 32798,
    CMD_EXP_REFRESH = 32799,
    CMD_EXP_UP = 32800,
    CMD_EXP_FRIEND = 32801,
    CMD_EXP_DENY = 32802,
    CMD_EXP_FILE_LINK = 32845,
    CMD_EXP_FILE_LINK_HTML = 32846,
    CMD_EXP_SERVER_LINK = 32847,
    CMD_EXP_SERVER_LINK_HTML = 32848,
    CMD_EXP_NOTE = 32860,
};
inline constexpr std::array<int, 11> kExplorerMenuOrder = {
    CMD_EXP_DOWNLOAD, CMD_EXP_UPLOAD,    CMD_EXP_UP,        CMD_EXP_REFRESH,         CMD_EXP_FRIEND, CMD_EXP_DENY,
    CMD_EXP_FILE_LINK, CMD_EXP_FILE_LINK_HTML, CMD_EXP_SERVER_LINK, CMD_EXP_SERVER_LINK_HTML, CMD_EXP_NOTE};
const char* ExplorerCommandText(int command);

// What the right click found.
struct CExplorerMenuSituation {
    bool rowUnderCursor = false;
    bool rootView = true;
    int selectedRows = 0;
    // The clicked row (one row selected).
    bool folderRow = false;
    bool dotDotRow = false;
    EExplorerPath pathClass = EExplorerPath::Root;
    // The rights of the clicked share (root view) or of the current top
    // folder (folder view); nothing when the rights cache has no entry.
    std::optional<int> bits;
};

struct CExplorerMenuItem {
    bool enabled = false;
    bool isDefault = false;
};

struct CExplorerMenuStates {
    bool show = true;
    std::string log; // a kind-4 log line instead of the menu
    std::array<CExplorerMenuItem, kExplorerMenuOrder.size()> items{};
    CExplorerMenuItem Of(int command) const;
};

CExplorerMenuStates ExplorerMenuStates(const CExplorerMenuSituation& situation);

// The folder download dialog.
// "%.1f MB" of the total bytes.
std::string ExpFolderSizeText(std::int64_t bytes);
// The name proposed for the local folder: the remote folder's last part.
std::string ExpProposedFolderName(const std::string& remoteFolder);
// The name as the dialog takes it (trailing blanks cut), or the text of the
// box that refuses it (*refusal set, nothing returned).
std::optional<std::string> ExpCheckFolderName(const std::string& typed, std::string* refusal);

// Names of the sub-folders of a folder as the dialog lists them: no hidden
// ones, no symbolic links, last found first. Empty when it cannot be read.
std::vector<std::string> ExpListSubFolders(const std::string& folder);

} // namespace velodar
