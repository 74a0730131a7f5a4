#pragma once
// Where a download item lives in the download folder. An item's name is the
// peer's file name, optionally behind a sub-folder path ("sub\sub2\a.mp3");
// its partial file is the same place with "_velodar_" before the last part.
// Where that name would pass the file system's limit on a name's bytes (a
// listed name of 247 bytes and more on most), the partial file takes a
// shorter one that depends only on the name and the limit, so a later run
// finds it again: "_velodar~", the name cut on a character boundary, "~" and
// 16 hex digits of the whole name's SHA-256. No name of the first form has
// the second form's beginning, so the two never meet.
// Every name passes the peer-name rule (SplitPeerName in VirtualPath.h): '\'
// and '/' separate folders, "." and empty parts are skipped, a name with
// "..", a drive or control character, or one that begins with a separator
// is refused, and nothing is ever opened, renamed or deleted outside the
// download folder, not even through a symbolic link.
//
// No state; any thread; calls block on the file system only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velodar {

inline constexpr const char* kPartialPrefix = "_velodar_";
inline constexpr std::size_t kPartialPrefixLength = 9;
// The start of a partial file's shortened name.
inline constexpr const char* kShortPartialPrefix = "_velodar~";
// The limit where the file system names none.
inline constexpr std::size_t kDefaultNameMax = 255;

class CDownloadTarget {
public:
    // Whether the name can be an item below any download folder (the rule
    // Set applies to the name).
    static bool IsValidName(std::string_view itemName);
    // The most bytes a name may have in that folder's file system
    // (kDefaultNameMax when it cannot be asked).
    static std::size_t NameMax(const std::string& folder);
    // Whether every part of the name fits that folder's limit: the finished
    // file and its folders can be made there.
    static bool FitsFolder(const std::string& downloadFolder, std::string_view itemName);
    // The partial file's name for a file named base, where names hold at
    // most nameMax bytes: "_velodar_" + base where that fits, else the
    // shortened form; empty when not even that fits.
    static std::string PartialName(std::string_view base, std::size_t nameMax);
    // name(n).ext, its name cut (on a character boundary) so that the whole
    // holds at most nameMax bytes; empty when it cannot.
    static std::string NumberedName(const std::string& base, int n, std::size_t nameMax);
    // Splits the item's name; false (and IsValid() false) when it is refused.
    bool Set(const std::string& downloadFolder, std::string_view itemName);
    bool IsValid() const { return m_valid; }
    bool HasSubFolder() const { return m_folder.size() > 0; }
    // The last part of the name, as the peer names the file.
    const std::string& BaseName() const { return m_base; }

    // The partial file, for display and tests ("" when invalid).
    std::string PartialPath() const;
    // Where the finished file goes when its name is free ("" when invalid).
    std::string FinalPath() const;
    // 1 and the size when the partial file exists (0 otherwise).
    int PartialSize(std::int64_t* size) const;
    // 1 when a file of the item's final name exists in the download folder.
    int FinalExists() const;
    // Opens the partial file with open(2) flags; createDirs makes its folder
    // and the ones above it. -1 when refused or failing.
    int OpenPartial(int flags, bool createDirs) const;
    // 1 when the partial file was deleted.
    int DeletePartial() const;
    // Gives the finished partial file its name without replacing anything:
    // when the name is taken (at the top or in a sub-folder) the first free
    // "name(n).ext" in the same folder. 1 and the path used in *finalPath,
    // or 0 (the partial file keeps its name and every byte: the folder
    // cannot be written, or no free name fits).
    int Finish(std::string* finalPath) const;

private:
    int OpenFolder() const; // the item's folder below the download folder
    std::string FolderPath() const; // its path, for display
    std::string m_root;
    std::vector<std::string> m_folder; // sub-folders below the download folder
    std::string m_base;
    std::string m_partial; // the partial file's name in the item's folder
    std::size_t m_nameMax = kDefaultNameMax;
    bool m_valid = false;
};

} // namespace velodar
