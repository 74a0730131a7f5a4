/*
 * Holds the server explorer's rules and texts that need no window. Backslash paths from the peer
 * are classified, walked upward and shown with ">" separators. A right-click situation is turned
 * into the entry menu's enabled and default flags, or into a log line that replaces the menu. The
 * folder download dialog gets its proposed name, its name checks and its listing of local
 * sub-folders from here. Menu flags are stored by each command's index in kExplorerMenuOrder, and
 * Set and Of both find that index with a linear search.
 */
#include "ui/explorer/ExplorerTexts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "engine/link/Link.h"
#include "platform/text/Cp949.h"

namespace velodar {

std::string ExpFolderDownloadLog(const std::string& folder) { return "'" + folder + "' 폴더를 다운로드 합니다"; }

std::string ExpFolderDownloadFailedLog(const std::string& folder) {
    return "'" + folder + "' 폴더를 다운로드하지 못했습니다. 서버 탐색이 끝났거나 요청을 보낼 수 없습니다.";
}

// Statuses 252 to 255 have their own texts; any other status, including 0, gets the default text.
std::string ExpFolderSummaryRefusal(int status) {
    switch (status) {
    case 255:
        return "상대방 서버가 이 폴더를 받을 수 없다고 알려 왔습니다. 폴더 안의 파일이 2000개를 넘거나 경로가 "
               "유효하지 않습니다. 더 작은 하위 폴더를 받아 보세요.";
    case 254:
        return "공유 폴더 목록 전체는 한번에 받을 수 없습니다. 공유 폴더를 하나씩 받아 보세요.";
    case 253:
    case 252:
        return "요청한 경로에 대해 권한이 없습니다.";
    default:
        return "폴더의 정보를 받을수 없습니다. 서버에 접근해서 다시 요청하세요.";
    }
}

// The CP949 length check runs before the root test, so any path whose length comes back negative
// is Invalid. Examples: "\" is Root, "\Music" is Share with top "Music", "\Music\Pop" is Deeper,
// and both "\Music\" and "\\x" are Invalid.
EExplorerPath ExpClassifyPath(const std::string& path, std::string* topFolder) {
    if (topFolder)
        topFolder->clear();
    const int wireLength = Cp949Length(path);
    if (path.empty() || path[0] != '\\' || wireLength < 0 || static_cast<std::size_t>(wireLength) > kExpMaxCommandPath)
        return EExplorerPath::Invalid;
    if (path == "\\")
        return EExplorerPath::Root;
    if (path.back() == '\\')
        return EExplorerPath::Invalid;
    // The search starts at 1 to skip the leading backslash. For "\Music\Pop" second is 6, so the
    // substr takes the 5 bytes of "Music".
    const std::size_t second = path.find('\\', 1);
    const std::string top = path.substr(1, second == std::string::npos ? std::string::npos : second - 1);
    if (top.empty())
        return EExplorerPath::Invalid; // "\\x": no folder name
    if (topFolder)
        *topFolder = top;
    return second == std::string::npos ? EExplorerPath::Share : EExplorerPath::Deeper;
}

// For "\A\B" cut is 2, which gives "\A". For "\A" cut is 0, which gives "\". A path with no
// backslash also gives "\".
std::optional<std::string> ExpParentPath(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos || cut <= 1)
        return std::string("\\");
    return path.substr(0, cut);
}

std::string ExpPathLineText(const std::string& path) {
    std::string shown = path;
    for (char& c : shown)
        if (c == '\\')
            c = '>';
    return kExpPathCaption + shown;
}

// "a.txt" gives "txt", ".bashrc" gives "bashrc", and "a." or "a" fall back to the generic word.
std::string ExpFileKindText(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return "화일";
    return name.substr(dot + 1);
}

std::string ExpUploadCounterText(std::uint32_t current, std::uint32_t limit, std::uint32_t speed) {
    // snprintf cuts the text at 159 bytes plus the terminator, so the buffer cannot be overrun.
    char text[160];
    std::snprintf(text, sizeof text, "업로드(현재/최대) : %d/%d  업로드속도 : %dkb/sec", static_cast<int>(current),
                  static_cast<int>(limit), static_cast<int>(speed));
    return text;
}

const char* ExplorerCommandText(int command) {
    switch (command) {
    case CMD_EXP_DOWNLOAD: return "다운로드";
    case CMD_EXP_UPLOAD: return "업로드";
    case CMD_EXP_UP: return "위로";
    case CMD_EXP_REFRESH: return "새로고침";
    case CMD_EXP_FRIEND: return "친구등록";
    case CMD_EXP_DENY: return "접근거부자등록";
    case CMD_EXP_FILE_LINK: return "파일 링크 복사";
    case CMD_EXP_FILE_LINK_HTML: return "파일 링크 복사(HTML)";
    case CMD_EXP_SERVER_LINK: return "서버 링크 복사하기";
    case CMD_EXP_SERVER_LINK_HTML: return "서버 링크 복사하기(HTML)";
    case CMD_EXP_NOTE: return "쪽지 보내기";
    default: return "";
    }
}

// A command that is not in kExplorerMenuOrder reads as disabled and not default.
CExplorerMenuItem CExplorerMenuStates::Of(int command) const {
    for (std::size_t i = 0; i < kExplorerMenuOrder.size(); ++i)
        if (kExplorerMenuOrder[i] == command)
            return items[i];
    return {};
}

namespace {

// An item can be default only while it is enabled, so a disabled default is never stored.
void Set(CExplorerMenuStates& states, int command, bool enabled, bool isDefault = false) {
    for (std::size_t i = 0; i < kExplorerMenuOrder.size(); ++i)
        if (kExplorerMenuOrder[i] == command)
            states.items[i] = {enabled, enabled && isDefault};
}

} // namespace

// Items no branch sets stay disabled. In root view this covers upload, up and both file links.
CExplorerMenuStates ExplorerMenuStates(const CExplorerMenuSituation& s) {
    CExplorerMenuStates states;
    if (!s.rowUnderCursor)
        return states; // every item gray, the menu still shown
    const bool many = s.selectedRows > 1;
    if (s.rootView) {
        // With no cached rights, a share in root view counts as downloadable. Download is offered
        // only when exactly one row is selected.
        const int bits = s.bits.value_or(kExpRightDownload);
        Set(states, CMD_EXP_DOWNLOAD, !many && (bits & kExpRightDownload));
        Set(states, CMD_EXP_REFRESH, true, true);
        Set(states, CMD_EXP_FRIEND, true);
        Set(states, CMD_EXP_DENY, true);
        Set(states, CMD_EXP_SERVER_LINK, true);
        Set(states, CMD_EXP_SERVER_LINK_HTML, true);
        Set(states, CMD_EXP_NOTE, true);
        return states;
    }
    // In folder view a Root or Invalid path hides the whole menu; the log line says why.
    if (s.pathClass == EExplorerPath::Root || s.pathClass == EExplorerPath::Invalid) {
        states.show = false;
        states.log = s.pathClass == EExplorerPath::Root ? kExpRootTransferLog : kExpInvalidPathLog;
        return states;
    }
    const bool folderHere = !many && s.folderRow;
    // An uncached top folder counts as downloadable, except for a folder row
    // below a shared folder, whose download the menu does not offer then.
    const int bits = s.bits.value_or(folderHere && s.pathClass == EExplorerPath::Deeper ? 0 : kExpRightDownload);
    const bool canDownload = (bits & kExpRightDownload) != 0;
    // Download is the default action only for files or several rows. A single folder row never
    // makes it default, and a ".." row below a share disables it. Example: one folder row at
    // "\A\B" with no cached rights gives bits 0, which disables both download and upload.
    if (folderHere)
        Set(states, CMD_EXP_DOWNLOAD, canDownload && !(s.pathClass == EExplorerPath::Deeper && s.dotDotRow));
    else
        Set(states, CMD_EXP_DOWNLOAD, canDownload, true);
    Set(states, CMD_EXP_UPLOAD, (bits & kExpRightUpload) != 0);
    Set(states, CMD_EXP_UP, true);
    Set(states, CMD_EXP_REFRESH, true);
    Set(states, CMD_EXP_FRIEND, true);
    Set(states, CMD_EXP_DENY, true);
    // File links need exactly one selected row that is not a folder.
    const bool fileHere = !many && !s.folderRow;
    Set(states, CMD_EXP_FILE_LINK, fileHere);
    Set(states, CMD_EXP_FILE_LINK_HTML, fileHere);
    Set(states, CMD_EXP_SERVER_LINK, true);
    Set(states, CMD_EXP_SERVER_LINK_HTML, true);
    Set(states, CMD_EXP_NOTE, true);
    return states;
}

std::string ExpFolderSizeText(std::int64_t bytes) {
    char text[64];
    // Divides by 2^20. For example, 5242880 bytes shows as "5.0 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// "\A\B" gives "B". A trailing backslash, or no backslash at all, gives an empty name.
std::string ExpProposedFolderName(const std::string& remoteFolder) {
    const std::size_t cut = remoteFolder.rfind('\\');
    if (cut == std::string::npos)
        return {};
    return remoteFolder.substr(cut + 1);
}

// refusal must point to a string, because every refusing branch writes through it. Only trailing
// blanks are cut, so "  new  " comes back as "  new".
std::optional<std::string> ExpCheckFolderName(const std::string& typed, std::string* refusal) {
    std::string name = typed;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    if (name.empty()) {
        *refusal = kExpEmptyFolderNameText;
        return std::nullopt;
    }
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        *refusal = kExpBadFolderCharsText;
        return std::nullopt;
    }
    // The name becomes a folder below the download folder and travels to
    // the peer in CP949: it must name a real folder of its own.
    bool control = false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            control = true;
    std::string wire;
    // The converted bytes are dropped: the conversion only shows that the name can be sent in
    // CP949.
    if (name == "." || name == ".." || control || !Utf8ToCp949(name, &wire)) {
        *refusal = kExpUnusableFolderNameText;
        return std::nullopt;
    }
    return name;
}

// Names starting with '.' are skipped before any stat. lstat makes a link to a folder fail
// S_ISDIR.
std::vector<std::string> ExpListSubFolders(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue; // ".", ".." and hidden folders
        struct stat st {};
        if (lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue; // a symbolic link is no folder of its own
        // Inserting at the front reverses the readdir order.
        names.insert(names.begin(), name);
    }
    closedir(dir);
    return names;
}

} // namespace velodar
