// The explorer's rules as tables: path classes, the parent "위로" asks for,
// the entry list's menu states, the folder dialog's name rules and texts.

#include "ui/explorer/ExplorerTexts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

using namespace velodar;

// Each case runs one path through ExpClassifyPath and checks both the class and the top-level name
// it reports through the out-parameter. The table sets these rules: a lone backslash is Root, one
// segment is Share, and more segments are Deeper. A path is Invalid when it lacks the leading
// backslash, ends in a backslash, holds a doubled backslash or carries a byte with no CP949 form.
TEST(ExplorerTextsTest, PathClasses) {
    struct Case {
        std::string path;
        EExplorerPath kind;
        // The share name expected back through the out-parameter, which is empty for Root and
        // Invalid.
        std::string top;
    };
    // The length limit counts CP949 bytes, not UTF-8 bytes. 259 'a' pass and 260 fail. 129 × "가"
    // is 258 CP949 bytes but 387 UTF-8 bytes, and it still passes, while 130 × "가" is 260 CP949
    // bytes and fails.
    const Case cases[] = {
        {"\\", EExplorerPath::Root, ""},
        {"\\music", EExplorerPath::Share, "music"},
        {"\\music\\2005", EExplorerPath::Deeper, "music"},
        {"\\music\\2005\\live", EExplorerPath::Deeper, "music"},
        {"\\음악\\가요", EExplorerPath::Deeper, "음악"},
        {"", EExplorerPath::Invalid, ""},
        {"music", EExplorerPath::Invalid, ""},
        {"\\music\\", EExplorerPath::Invalid, ""},
        {"\\music\\2005\\", EExplorerPath::Invalid, ""},
        {"\\\\x", EExplorerPath::Invalid, ""},
        {"\\" + std::string(259, 'a'), EExplorerPath::Share, std::string(259, 'a')},
        {"\\" + std::string(260, 'a'), EExplorerPath::Invalid, ""},
        // 130 Korean letters are 260 CP949 bytes but 390 UTF-8 bytes.
        {"\\" + [] { std::string s; for (int i = 0; i < 129; ++i) s += "가"; return s; }(), EExplorerPath::Share,
         [] { std::string s; for (int i = 0; i < 129; ++i) s += "가"; return s; }()},
        {"\\" + [] { std::string s; for (int i = 0; i < 130; ++i) s += "가"; return s; }(), EExplorerPath::Invalid, ""},
        {"\\a\xff", EExplorerPath::Invalid, ""}, // no CP949 form
    };
    for (const Case& c : cases) {
        // The "stale" fill proves the function writes the out-parameter on every outcome, clearing
        // it to empty for Root and Invalid rather than leaving the caller's old value.
        std::string top = "stale";
        EXPECT_EQ(ExpClassifyPath(c.path, &top), c.kind) << c.path;
        EXPECT_EQ(top, c.top) << c.path;
    }
}

TEST(ExplorerTextsTest, ParentPathOfGoUp) {
    // ExpParentPath gives nullopt only for an empty path. The root is its own parent, and a
    // trailing backslash is dropped before the last segment is cut. For example, "\\music\\" gives
    // "\\music" and "\\\\x" gives "\\". Only the backslash splits, so a ">" inside a name stays.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"\\", "\\"},
        {"\\music", "\\"},
        {"\\music\\2005", "\\music"},
        {"\\music\\2005\\live", "\\music\\2005"},
        {"\\music\\", "\\music"},
        {"\\\\x", "\\"},
        {"\\s>1\\b", "\\s>1"}, // a Linux name may hold ">"
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(ExpParentPath(path), parent) << path;
}

TEST(ExplorerTextsTest, RowAndLineTexts) {
    // Plain text: the peer's names as they stand, entities and markup alike.
    EXPECT_EQ(ExpPathLineText("\\music\\2005"), "현재 경로 : >music>2005");
    // The line is the label plus the path with each backslash turned into ">". Nothing is escaped,
    // so markup and entity text come through unchanged.
    EXPECT_EQ(ExpPathLineText(""), "현재 경로 : ");
    EXPECT_EQ(ExpPathLineText("\\<b>x"), "현재 경로 : ><b>x");
    EXPECT_EQ(ExpPathLineText("\\a&amp;b"), "현재 경로 : >a&amp;b");
    // The kind is the text after the last dot, so "a.tar.gz" gives "gz". A name with no dot gets
    // the fixed word instead.
    EXPECT_EQ(ExpFileKindText("song.mp3"), "mp3");
    EXPECT_EQ(ExpFileKindText("README"), "화일");
    EXPECT_EQ(ExpFileKindText("a.tar.gz"), "gz");
    // The arguments are current uploads, maximum uploads and speed, in that order, with two spaces
    // before the speed part.
    EXPECT_EQ(ExpUploadCounterText(1, 5, 30), "업로드(현재/최대) : 1/5  업로드속도 : 30kb/sec");
    EXPECT_EQ(ExpFolderDownloadLog("\\s\\sub"), "'\\s\\sub' 폴더를 다운로드 합니다");
}

namespace {

// One row of the menu table: a label for failure output, the situation fed in, whether the menu
// appears and the expected state of each of the eleven items.
struct MenuCase {
    const char* what;
    CExplorerMenuSituation s;
    bool show;
    // "" gray, "e" enabled, "d" enabled and default; in kExplorerMenuOrder:
    // download, upload, up, refresh, friend, deny, file link, file link html,
    // server link, server link html, note.
    std::array<const char*, 11> items;
};

// A positional builder, so each table row fits on one line. Passing std::nullopt as bits is what
// the case labels call "uncached".
CExplorerMenuSituation Situation(bool row, bool rootView, int selected, bool folder, bool dotDot, EExplorerPath kind,
                         std::optional<int> bits) {
    CExplorerMenuSituation s;
    s.rowUnderCursor = row;
    s.rootView = rootView;
    s.selectedRows = selected;
    s.folderRow = folder;
    s.dotDotRow = dotDot;
    s.pathClass = kind;
    s.bits = bits;
    return s;
}

} // namespace

// From the table: with no row every item is gray but the menu still shows. In the root view,
// refresh is the default and the rest of the expected states depend on rights. In a folder view
// the download item is the default for several rows or a file row, and the file-link items light
// only on a file row. With a Root or Invalid path class the menu is not shown at all.
TEST(ExplorerTextsTest, MenuStates) {
    using E = EExplorerPath;
    // An empty string marks a gray item. "e" marks enabled and "d" marks enabled and default.
    const char* g = "";
    const MenuCase cases[] = {
        {"no row", Situation(false, false, 0, false, false, E::Share, 15), true, {g, g, g, g, g, g, g, g, g, g, g}},
        {"root, two rows", Situation(true, true, 2, true, false, E::Root, 15), true,
         {g, g, g, "d", "e", "e", g, g, "e", "e", "e"}},
        {"root, one share with download", Situation(true, true, 1, true, false, E::Root, 3), true,
         {"e", g, g, "d", "e", "e", g, g, "e", "e", "e"}},
        {"root, one share without download", Situation(true, true, 1, true, false, E::Root, 1), true,
         {g, g, g, "d", "e", "e", g, g, "e", "e", "e"}},
        {"root, one uncached share", Situation(true, true, 1, true, false, E::Root, std::nullopt), true,
         {"e", g, g, "d", "e", "e", g, g, "e", "e", "e"}},
        {"folder view, two rows", Situation(true, false, 2, false, false, E::Share, 7), true,
         {"d", "e", "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"folder view, two rows, no rights", Situation(true, false, 2, false, false, E::Share, 1), true,
         {g, g, "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"share folder, folder row", Situation(true, false, 1, true, false, E::Share, 2), true,
         {"e", g, "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"share folder, uncached folder row", Situation(true, false, 1, true, false, E::Share, std::nullopt), true,
         {"e", g, "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"deeper, uncached folder row", Situation(true, false, 1, true, false, E::Deeper, std::nullopt), true,
         {g, g, "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"deeper, folder row", Situation(true, false, 1, true, false, E::Deeper, 6), true,
         {"e", "e", "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"deeper, the .. row", Situation(true, false, 1, true, true, E::Deeper, 6), true,
         {g, "e", "e", "e", "e", "e", g, g, "e", "e", "e"}},
        {"file row", Situation(true, false, 1, false, false, E::Deeper, 6), true,
         {"d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e"}},
        {"uncached file row", Situation(true, false, 1, false, false, E::Deeper, std::nullopt), true,
         {"d", g, "e", "e", "e", "e", "e", "e", "e", "e", "e"}},
        {"file row without download", Situation(true, false, 1, false, false, E::Share, 4), true,
         {g, "e", "e", "e", "e", "e", "e", "e", "e", "e", "e"}},
        {"folder view at the root", Situation(true, false, 1, false, false, E::Root, 6), false,
         {g, g, g, g, g, g, g, g, g, g, g}},
        {"folder view, invalid path", Situation(true, false, 2, false, false, E::Invalid, 6), false,
         {g, g, g, g, g, g, g, g, g, g, g}},
    };
    for (const MenuCase& c : cases) {
        const CExplorerMenuStates states = ExplorerMenuStates(c.s);
        EXPECT_EQ(states.show, c.show) << c.what;
        // The loop walks kExplorerMenuOrder so that items[i] and the expected string line up by
        // position. ExplorerCommandText names the item in a failure message.
        for (std::size_t i = 0; i < kExplorerMenuOrder.size(); ++i) {
            const std::string want = c.items[i];
            // An item counts as enabled exactly when its expected string is non-empty, and as
            // default only for "d".
            EXPECT_EQ(states.items[i].enabled, !want.empty()) << c.what << " item " << ExplorerCommandText(kExplorerMenuOrder[i]);
            EXPECT_EQ(states.items[i].isDefault, want == "d") << c.what << " item " << ExplorerCommandText(kExplorerMenuOrder[i]);
        }
    }
    // When the menu is hidden, its log carries the reason: one text for a folder view at the root
    // and another for an invalid path.
    EXPECT_EQ(ExplorerMenuStates(Situation(true, false, 1, false, false, E::Root, 6)).log, kExpRootTransferLog);
    EXPECT_EQ(ExplorerMenuStates(Situation(true, false, 1, false, false, E::Invalid, 6)).log, kExpInvalidPathLog);
}

TEST(ExplorerTextsTest, FolderDialogTexts) {
    // The byte count is divided by 1048576 and shown with one decimal, with no larger unit. So
    // 1572864 gives "1.5 MB" and 5 GiB gives "5120.0 MB".
    EXPECT_EQ(ExpFolderSizeText(1572864), "1.5 MB");
    EXPECT_EQ(ExpFolderSizeText(0), "0.0 MB");
    EXPECT_EQ(ExpFolderSizeText(1048576LL * 1024 * 5), "5120.0 MB");
    // The proposal is the last backslash-separated segment, and it is empty when there is no
    // backslash. Markup in the name is kept.
    EXPECT_EQ(ExpProposedFolderName("\\music\\2005"), "2005");
    EXPECT_EQ(ExpProposedFolderName("music"), "");
    EXPECT_EQ(ExpProposedFolderName("\\s\\<b>x"), "<b>x");
    EXPECT_STREQ(kExpBadFolderCharsText, "\\/:*?\"<>| 는 폴더 이름으로 적당하지 않습니다. ");
}

TEST(ExplorerTextsTest, FolderNameRules) {
    struct Case {
        std::string typed;
        std::optional<std::string> taken;
        const char* refusal;
    };
    // Trailing spaces are trimmed ("2005  " becomes "2005") but leading ones stay (" 앨범").
    // All-space input counts as empty. Any of \/:*?"<>| is refused. "." and "..", even after
    // trimming ".. ", are unusable, as are control characters, DEL and text with no CP949 form.
    // "..." is taken.
    const Case cases[] = {
        {"2005", "2005", ""},
        {"2005  ", "2005", ""},
        {" 앨범", " 앨범", ""},
        {"", std::nullopt, kExpEmptyFolderNameText},
        {"    ", std::nullopt, kExpEmptyFolderNameText},
        {"a/b", std::nullopt, kExpBadFolderCharsText},
        {"a\\b", std::nullopt, kExpBadFolderCharsText},
        {"a:b", std::nullopt, kExpBadFolderCharsText},
        {"a*", std::nullopt, kExpBadFolderCharsText},
        {"a?", std::nullopt, kExpBadFolderCharsText},
        {"a\"b", std::nullopt, kExpBadFolderCharsText},
        {"<b>x", std::nullopt, kExpBadFolderCharsText},
        {"a|b", std::nullopt, kExpBadFolderCharsText},
        {".", std::nullopt, kExpUnusableFolderNameText},
        {"..", std::nullopt, kExpUnusableFolderNameText},
        {".. ", std::nullopt, kExpUnusableFolderNameText},
        {"a\tb", std::nullopt, kExpUnusableFolderNameText},
        {"a\nb", std::nullopt, kExpUnusableFolderNameText},
        {"\x7f", std::nullopt, kExpUnusableFolderNameText},
        {"😀", std::nullopt, kExpUnusableFolderNameText}, // no CP949 form
        {"...", "...", ""},
    };
    for (const Case& c : cases) {
        // Refusal starts empty, so an accepted name must leave it empty to match the "" in the
        // table.
        std::string refusal;
        EXPECT_EQ(ExpCheckFolderName(c.typed, &refusal), c.taken) << c.typed;
        EXPECT_EQ(refusal, c.refusal) << c.typed;
    }
}

// Only direct subfolders are listed. Dot-named folders, a symlink to a folder and plain files are
// left out, and the listing does not descend into "first/inner".
TEST(ExplorerTextsTest, SubFoldersLeaveOutHiddenOnesLinksAndFiles) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() / "first");
    fs::create_directories(dir.Path() / "둘째");
    fs::create_directories(dir.Path() / ".hidden");
    fs::create_directories(dir.Path() / "first" / "inner");
    std::ofstream(dir.Path() / "file.txt") << "x";
    // The link targets a real folder, so a directory test that follows links would accept it; the
    // listing must still skip it.
    fs::create_directory_symlink(dir.Path() / "first", dir.Path() / "link");
    std::vector<std::string> names = ExpListSubFolders(dir.Str());
    // The listing order is not fixed, so the result is sorted before it is compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "둘째"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(ExpListSubFolders(dir.Str() + "/missing").empty());
}
