#pragma once
// Virtual paths as the own file server reads them: "\" the root,
// "\Folder" a shared folder, "\Folder\sub\path" something inside it; and the
// walks over a shared folder's real directory. Every local file is reached
// through OpenBeneath (engine/util/VirtualPath.h), never by a path text.
//
// No state; any thread. The walks block on the file system.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velodar {

enum ESharePathKind : int {
    SHARE_PATH_INVALID = 0,
    SHARE_PATH_ROOT = 1,
    SHARE_PATH_FOLDER = 2,      // a shared folder's name only
    SHARE_PATH_FOLDER_SUB = 3,  // folder name and a sub path
};

// Splits a virtual path into the shared folder's name and the sub path.
// Inside the sub path both "\" and "/" separate components, as peers written
// by others send them; "." and empty components are skipped (so the folder
// listing's "\A\B\\x.txt" names B/x.txt, and "\A\.\x" is "\A\x"). A sub
// path of "." components only stands for the folder itself (FOLDER).
// Invalid: no leading "\", longer than 260 CP949 bytes (or no CP949 form),
// an empty sub path behind "folder\", a sub path ending in a separator, a
// piece that begins with "/" (absolute), or a component that SplitPeerName
// refuses ("..", a drive, ":", control characters). *parts (when given)
// receives the sub path's components.
int SplitSharePath(std::string_view path, std::string* folder, std::string* subPath,
                   std::vector<std::string>* parts = nullptr);

// The path a request names an entry of a folder listing by: the listed
// path, "\" and the entry's name. A listing leaves out an entry whose path
// would go past the wire's bound (FitsVirtualPathBound): no request could
// name it.
std::string ListedEntryPath(std::string_view listedPath, std::string_view name);

// One file of a folder walk, named as the recursive folder listing sends it.
struct CFolderWalkFile {
    // The requested folder's path, "\", then "\" and the name of each
    // sub-folder on the way down, then "\" and the file's name (so a file
    // at the top reads "\A\B\\x.txt").
    std::string path;
    // The sub-folders on the way down, each behind a "\" ("" at the top).
    std::string subFolders;
    std::uint64_t size = 0;
};

// Walks the tree below the open directory dirFd, depth first in the file
// system's order, as the recursive folder listing of virtualPath sends it
// and its summary counts it: one rule for both. A directory whose name does
// not begin with "." is given to onFolder and walked; a regular file whose
// path fits the wire's bound is given to onFile. Dot-named directories,
// "." and "..", symbolic links, other special files, names that cannot
// travel on the wire and files no request could name are neither given nor
// walked (a folder below which no path fits is not walked either). dirFd
// stays open.
enum class EFolderWalk {
    Done,       // the whole tree was walked
    Stopped,    // a callback answered false
    Unreadable, // the top could not be read
};
EFolderWalk WalkFolderFiles(int dirFd, std::string_view virtualPath, const std::function<bool()>& onFolder,
                            const std::function<bool(const CFolderWalkFile&)>& onFile);

// Totals of a folder summary.
struct CFolderTotals {
    std::uint32_t files = 0;
    std::uint32_t folders = 0;
    std::uint64_t bytes = 0;
};

// Counts what WalkFolderFiles gives for the folder virtualPath below the
// open directory dirFd: exactly the files its folder listing sends. -1 when
// the top cannot be read or more than cap files are found; 0 otherwise.
int CountFolderFiles(int dirFd, std::string_view virtualPath, CFolderTotals* totals, std::uint32_t cap);

// One entry of a directory as the listings see it.
struct CDirEntry {
    std::string name;
    bool isDir = false;
    bool isLink = false;    // a symbolic link; st describes the link itself
    struct stat st {};
};

// Reads a directory entry by entry, in the file system's order, leaving out
// "." and "..", and names that IsValidVirtualName refuses.
class CDirReader {
public:
    CDirReader() = default;
    ~CDirReader();
    CDirReader(const CDirReader&) = delete;
    CDirReader& operator=(const CDirReader&) = delete;

    // Reads the directory open at dirFd (duplicated; dirFd stays the caller's).
    bool Open(int dirFd);
    bool Next(CDirEntry* entry);
    int Fd() const;

private:
    void* m_dir = nullptr; // DIR*
};

} // namespace velodar
