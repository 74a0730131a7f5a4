#pragma once
// The one place where a virtual path of the peer protocol ("\Music\sub\a.mp3",
// backslashes, UTF-8 inside the program) becomes a local file. Both the
// serving side (a visitor's request) and the downloading side (names a peer
// or a link supplies) go through it, so a hostile name can neither climb out
// of a shared or download folder nor slip through a symbolic link.
//
// No state; any thread. OpenBeneath blocks on the file system only.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velodar {

// Longest virtual path, in CP949 bytes (the wire's limit).
inline constexpr std::size_t kVirtualPathMaxBytes = 260;

// Whether a request can carry the path: it has a CP949 form of at most
// kVirtualPathMaxBytes bytes. The one bound of every virtual path: what a
// listing shows, what a summary counts and what may be queued all pass it,
// so nothing is offered that could not be asked for.
bool FitsVirtualPathBound(std::string_view path);

// True when the text can stand as one component of a virtual path: not
// empty, not "." or "..", no '\\', '/', ':' or control character, and it has
// a CP949 form. Listings leave out names that fail this: the peer could not
// ask for them.
bool IsValidVirtualName(std::string_view name);

// Splits a wire path ("\\Music\\sub\\a.mp3", backslashes) into its components (UTF-8). false when any component is empty (except one leading '\\'),
// ".", "..", holds '/', ':' or a control character, or the path is longer than 260 CP949 bytes / has no CP949 form.
// The strict form, for paths this program builds itself (MapBeneath); the
// own file server reads a visitor's request with SplitSharePath, and names
// that a peer or a link supplies go through SplitPeerName.
bool SplitVirtualPath(std::string_view wirePath, std::vector<std::string>* parts);

// What a name that a peer or a link supplies stands for. Every such name
// is read by SplitPeerName before it is shown as something to fetch or
// becomes a path on this machine.
enum class EPeerName {
    Name,         // one file or folder name, no separator: "a.mp3"
    LocalFolder,  // a folder below the download folder: "dl", "dl\sub"
    LocalFile,    // a file below the download folder, maybe behind folders: "a.mp3", "sub\a.mp3"
    RemoteFolder, // a folder on the peer's server: "\" (its root), "\Music\sub"
    RemoteFile,   // a file in one of the peer's shared folders: "\Music\\sub\a.mp3"
};

// The one rule for a name a peer or a link supplies (listings, folder
// listings, search replies, file links, the name of a queued download). The
// whole text has a CP949 form of at most 260 bytes, or nothing could ever
// ask for it on the wire. Both '\' and '/' separate components, and "."
// and empty components are skipped: peers written by others send them, and
// the peer's server doubles a backslash behind a listed folder. Every other
// component passes IsValidVirtualName, so "..", a drive ("C:"), a control
// character or a name that cannot be sent never passes. A local form never
// begins with a separator (it would be an absolute path) and holds one
// name at least; a remote form begins with '\'. A file form ends in a
// name, and a remote file lies inside a shared folder (two names at least).
// Name: the text itself passes IsValidVirtualName.
// *parts (may be null) receives the names that remain; cleared when refused.
bool SplitPeerName(std::string_view text, EPeerName form, std::vector<std::string>* parts = nullptr);

// base folder + checked relative wire path -> local path beneath base ("/" separators). false when SplitVirtualPath refuses.
// The text is for showing and for files the program itself creates; opening
// a peer's path goes through OpenBeneath, which also refuses symbolic links
// that lead out.
bool MapBeneath(const std::string& baseFolder, std::string_view wireRelPath, std::string* localPath);

// Opens parts beneath base without ever leaving it through a symbolic link (openat2 RESOLVE_BENEATH|RESOLVE_NO_MAGICLINKS, or a no-follow walk);
// flags as for open(2); -1 on refusal or error (errno set). Creates missing folders on the way when createDirs.
// An empty parts list opens the base folder itself (the base may itself be a
// symbolic link: it is the user's own choice). Every component must pass
// IsValidVirtualName (EINVAL otherwise). O_CLOEXEC is always added.
int OpenBeneath(const std::string& baseFolder, const std::vector<std::string>& parts, int flags, mode_t mode,
                bool createDirs = false);

// Like OpenBeneath, but the path is given relative to an open base folder
// descriptor (the listings walk with it). Same rules.
int OpenBeneathFd(int baseFd, const std::vector<std::string>& parts, int flags, mode_t mode,
                  bool createDirs = false);

} // namespace velodar
