/*
 * Tests the checks between names that peers send and the local file system. They cover splitting
 * backslash paths into parts, measuring paths against a 260-byte bound counted in CP949, joining
 * parts under a local folder, the single rule for each form of peer-supplied name, and opening
 * files beneath a share. The table tests fix the accepted forms exactly by comparing the returned
 * parts. The OpenBeneath fixture builds real links pointing both inside and outside a share, to
 * show that reads, writes and created folders stay under it.
 */
#include "engine/util/VirtualPath.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// parts is compared only when ok is true, because SplitVirtualPath's output on refusal is not
// checked here.
struct SplitCase {
    const char* path;
    bool ok;
    std::vector<std::string> parts;
};

TEST(VirtualPath, SplitRefusesEveryHostileForm) {
    const std::string longPath = "\\" + std::string(259, 'a');   // 260 bytes: the limit
    const std::string tooLong = "\\" + std::string(260, 'a');    // 261 bytes
    const std::string koreanLong = "\\" + std::string(129, 'a') + "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"; // 130 + 6 CP949 bytes
    // Accepted paths may start with a backslash or not, and may hold dots or spaces inside a name.
    // Refused are the empty path, the root alone, empty, '.' or '..' parts, a trailing backslash,
    // drive colons, forward slashes, control characters, text with no CP949 form, and invalid
    // UTF-8.
    const SplitCase cases[] = {
        {"\\Music\\sub\\a.mp3", true, {"Music", "sub", "a.mp3"}},
        {"Music\\a.mp3", true, {"Music", "a.mp3"}},
        {"\\.config\\x", true, {".config", "x"}},          // a name that merely begins with a dot
        {"\\a...b\\ c ", true, {"a...b", " c "}},
        {"\\\xec\x9d\x8c\xec\x95\x85\\\xea\xb0\x80.txt", true, {"\xec\x9d\x8c\xec\x95\x85", "\xea\xb0\x80.txt"}},
        {"", false, {}},
        {"\\", false, {}},
        {"\\\\x", false, {}},
        {"\\..\\x", false, {}},
        {"\\Music\\..\\..\\etc\\passwd", false, {}},
        {"\\Music\\sub\\..\\..", false, {}},
        {"\\Music\\.\\x", false, {}},
        {"\\Music\\sub\\", false, {}},
        {"C:\\x", false, {}},
        {"\\Music\\C:x", false, {}},
        {"\\Music\\/etc", false, {}},
        {"/etc/passwd", false, {}},
        {"\\Music\\a/../../b", false, {}},
        {"\\Music\\a\nb", false, {}},
        {"\\Music\\a\x7f", false, {}},
        {"\\Music\\\xf0\x9f\x98\x80", false, {}}, // no CP949 form
        {"\\Music\\\xff\xfe", false, {}},         // not UTF-8
    };
    for (const SplitCase& c : cases) {
        // The vector starts with "stale", so a success must replace its contents rather than
        // append to them.
        std::vector<std::string> parts{"stale"};
        EXPECT_EQ(SplitVirtualPath(c.path, &parts), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(parts, c.parts) << c.path;
        }
    }
    std::vector<std::string> parts;
    // The length limit covers the whole path, including the leading backslash: 260 bytes pass and
    // 261 fail.
    EXPECT_TRUE(SplitVirtualPath(longPath, &parts));
    EXPECT_FALSE(SplitVirtualPath(tooLong, &parts));
    EXPECT_TRUE(SplitVirtualPath(koreanLong, &parts)); // 136 CP949 bytes
}

TEST(VirtualPath, LengthCountsCp949Bytes) {
    // 130 Hangul syllables are 390 UTF-8 bytes but 260 CP949 bytes.
    std::string syllables;
    for (int i = 0; i < 129; ++i)
        syllables += "\xea\xb0\x80";
    std::vector<std::string> parts;
    EXPECT_TRUE(SplitVirtualPath("\\a" + syllables, &parts));     // 1 + 1 + 258 = 260
    EXPECT_FALSE(SplitVirtualPath("\\ab" + syllables, &parts));   // 261
}

// The bound every path on the wire has, counted as the wire counts it.
TEST(VirtualPath, TheBoundIs260Cp949Bytes) {
    // hangul130 has no leading backslash. The bound measures length only, so the check does not
    // apply the split rules.
    std::string hangul130;
    for (int i = 0; i < 130; ++i)
        hangul130 += "가";
    const struct {
        const char* what;
        std::string path;
        bool fits;
    } cases[] = {
        {"Latin at the bound", "\\files\\" + std::string(253, 'a'), true},
        {"Latin one over", "\\files\\" + std::string(254, 'a'), false},
        {"Hangul at the bound (390 UTF-8 bytes)", hangul130, true},
        {"Hangul one character over", hangul130 + "가", false},
        {"mixed at the bound", "\\음악\\" + std::string(254, 'b'), true},
        {"mixed one over", "\\음악\\" + std::string(255, 'b'), false},
        {"no CP949 form", "\\s\\\xf0\x9f\x98\x80", false},
        {"the root", "\\", true},
    };
    // Each path is counted as CP949: "\files\" is 7 bytes, so 253 more reach 260. The leading part
    // of the mixed path is 6 bytes, so 254 more reach 260. The root fits even though the split
    // refuses it.
    for (const auto& c : cases)
        EXPECT_EQ(FitsVirtualPathBound(c.path), c.fits) << c.what;
}

TEST(VirtualPath, MapBeneathJoinsWithSlashes) {
    std::string local;
    // A trailing slash on the base does not double the separator, and backslashes become slashes.
    ASSERT_TRUE(MapBeneath("/srv/share/", "\\sub\\a.txt", &local));
    EXPECT_EQ(local, "/srv/share/sub/a.txt");
    ASSERT_TRUE(MapBeneath("/srv/share", "a.txt", &local));
    EXPECT_EQ(local, "/srv/share/a.txt");
    // The reset shows that each refused mapping, including one with an empty base, leaves the
    // output untouched.
    local = "unchanged";
    EXPECT_FALSE(MapBeneath("/srv/share", "\\..\\x", &local));
    EXPECT_FALSE(MapBeneath("/srv/share", "\\a\\C:\\x", &local));
    EXPECT_FALSE(MapBeneath("", "a.txt", &local));
    EXPECT_EQ(local, "unchanged");
}

struct PeerNameCase {
    std::string text;
    EPeerName form;
    bool ok;
    std::vector<std::string> parts;
};

// Every name a peer or a link supplies meets this one table, whichever form
// it takes; the callers' own tables show that each of them asks it.
TEST(PeerName, OneRuleForEveryForm) {
    using enum EPeerName;
    const std::string hangul = "\xea\xb0\x80";      // two CP949 bytes
    const std::string noCp949 = "\xf0\x9f\x98\x80"; // no CP949 form
    std::string hangul130;
    for (int i = 0; i < 130; ++i)
        hangul130 += hangul; // 390 UTF-8 bytes, 260 CP949 bytes
    // Both separators work in the path forms, where '.' and empty parts are dropped. A file form
    // refuses a trailing separator, while a folder form accepts it. A remote path needs a leading
    // backslash, and a remote file needs at least two parts. Every form refuses '..'.
    const PeerNameCase cases[] = {
        // Plain names.
        {"a.mp3", Name, true, {"a.mp3"}},
        {".config", Name, true, {".config"}},
        {hangul + ".txt", Name, true, {hangul + ".txt"}},
        {"", Name, false, {}},
        {".", Name, false, {}},
        {"..", Name, false, {}},
        {"a/b", Name, false, {}},
        {"a\\b", Name, false, {}},
        {"c:x", Name, false, {}},
        {"x\ny", Name, false, {}},
        {"x\x7f", Name, false, {}},
        {noCp949 + ".avi", Name, false, {}},
        {"\xff\xfe", Name, false, {}}, // not UTF-8
        {std::string(260, 'n'), Name, true, {std::string(260, 'n')}},
        {std::string(261, 'n'), Name, false, {}},
        {hangul130, Name, true, {hangul130}},
        {"a" + hangul130, Name, false, {}},

        // Below the download folder.
        {"a.mp3", LocalFile, true, {"a.mp3"}},
        {"sub\\sub2\\a.mp3", LocalFile, true, {"sub", "sub2", "a.mp3"}},
        {"sub/sub2\\a.mp3", LocalFile, true, {"sub", "sub2", "a.mp3"}},
        {"sub\\.\\a.mp3", LocalFile, true, {"sub", "a.mp3"}},
        {"sub\\\\a.mp3", LocalFile, true, {"sub", "a.mp3"}},
        {"./a.mp3", LocalFile, true, {"a.mp3"}},
        {"sub\\", LocalFile, false, {}},
        {"sub\\.", LocalFile, false, {}},
        {"sub\\", LocalFolder, true, {"sub"}},
        {"dl\\sub", LocalFolder, true, {"dl", "sub"}},
        {"dl/./sub/", LocalFolder, true, {"dl", "sub"}},
        {".", LocalFolder, false, {}},
        {"", LocalFolder, false, {}},
        {"", LocalFile, false, {}},
        {"..", LocalFile, false, {}},
        {"..\\..\\x", LocalFile, false, {}},
        {"a\\..\\..\\x", LocalFile, false, {}},
        {"a/../../x", LocalFile, false, {}},
        {"dl\\..", LocalFolder, false, {}},
        {"\\x", LocalFile, false, {}},      // absolute
        {"\\\\x", LocalFile, false, {}},    // absolute
        {"/etc/x", LocalFile, false, {}},   // absolute
        {"\\abs", LocalFolder, false, {}},
        {"C:\\x", LocalFile, false, {}},    // a drive
        {"C:", LocalFolder, false, {}},
        {"a\\c:x", LocalFile, false, {}},
        {"a\\b\x01", LocalFile, false, {}},
        {"a\\" + noCp949, LocalFile, false, {}},
        {"a\\" + std::string(258, 'n'), LocalFile, true, {"a", std::string(258, 'n')}},
        {"a\\" + std::string(259, 'n'), LocalFile, false, {}},

        // On the peer's server.
        {"\\", RemoteFolder, true, {}},
        {"\\Movies", RemoteFolder, true, {"Movies"}},
        {"\\Movies\\old\\", RemoteFolder, true, {"Movies", "old"}},
        {"\\Movies\\\\old", RemoteFolder, true, {"Movies", "old"}},
        {"\\Movies/old/./new", RemoteFolder, true, {"Movies", "old", "new"}},
        {"", RemoteFolder, false, {}},
        {"Movies", RemoteFolder, false, {}},
        {"/Movies", RemoteFolder, false, {}},
        {"C:\\Windows", RemoteFolder, false, {}},
        {"\\C:\\x", RemoteFolder, false, {}},
        {"\\Movies\\..", RemoteFolder, false, {}},
        {"\\..\\..\\etc", RemoteFolder, false, {}},
        {"\\Movies\\a/../../b", RemoteFolder, false, {}},
        {"\\Movies\\x\ty", RemoteFolder, false, {}},
        {"\\" + noCp949, RemoteFolder, false, {}},
        {"\\" + std::string(259, 'p'), RemoteFolder, true, {std::string(259, 'p')}},
        {"\\" + std::string(260, 'p'), RemoteFolder, false, {}},
        {"\\A\\\\x.txt", RemoteFile, true, {"A", "x.txt"}},
        {"\\A\\\\sub\\y.txt", RemoteFile, true, {"A", "sub", "y.txt"}},
        {"\\A\\sub/y.txt", RemoteFile, true, {"A", "sub", "y.txt"}},
        {"\\A", RemoteFile, false, {}},   // a file lies inside a shared folder
        {"\\A\\x\\", RemoteFile, false, {}},
        {"\\A\\x/.", RemoteFile, false, {}},
        {"A\\\\x", RemoteFile, false, {}},
        {"\\A\\..\\x", RemoteFile, false, {}},
        {"\\A\\\\C:x", RemoteFile, false, {}},
    };
    for (const PeerNameCase& c : cases) {
        // The form is cast to int because the enum class has no stream output.
        const std::string what = c.text + " as form " + std::to_string(static_cast<int>(c.form));
        std::vector<std::string> parts{"stale"};
        EXPECT_EQ(SplitPeerName(c.text, c.form, &parts), c.ok) << what;
        // parts is compared even on refusal, and the expected value there is empty. So a refusal
        // must clear the stale entry, not just skip filling it.
        EXPECT_EQ(parts, c.parts) << what;
        // The overload without an output must give the same verdict.
        EXPECT_EQ(SplitPeerName(c.text, c.form), c.ok) << what;
    }
}

class OpenBeneathTest : public ::testing::Test {
protected:
    // The share holds a real file, two folder links that lead out (one absolute, one relative), a
    // file link that leads out, and a link that stays inside. The outside folder holds the file
    // that must stay unreachable.
    void SetUp() override {
        share = dir / "share";
        fs::create_directories(share / "sub" / "deep");
        fs::create_directories(dir / "outside");
        WriteFile(share / "sub" / "in.txt", "inside");
        WriteFile(dir / "outside" / "secret.txt", "secret");
        fs::create_symlink(dir / "outside", share / "absLink");          // absolute, leads out
        fs::create_symlink("../outside", share / "relLink");              // relative, leads out
        fs::create_symlink("../outside/secret.txt", share / "sub" / "fileLink");
        fs::create_symlink("sub", share / "inLink");                     // stays inside
    }

    // A negative descriptor becomes "<refused>". Only the first 64 bytes are read, which is enough
    // for these short files.
    std::string Read(const std::vector<std::string>& parts) {
        const int fd = OpenBeneath(share.string(), parts, O_RDONLY, 0);
        if (fd < 0)
            return "<refused>";
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        return n < 0 ? "<error>" : std::string(buf, static_cast<std::size_t>(n));
    }

    TempDir dir;
    fs::path share;
};

TEST_F(OpenBeneathTest, NeverReadsOutsideTheShare) {
    EXPECT_EQ(Read({"sub", "in.txt"}), "inside");
    EXPECT_EQ(Read({"absLink", "secret.txt"}), "<refused>");
    EXPECT_EQ(Read({"relLink", "secret.txt"}), "<refused>");
    EXPECT_EQ(Read({"sub", "fileLink"}), "<refused>");
    EXPECT_EQ(Read({"..", "outside", "secret.txt"}), "<refused>");
    EXPECT_EQ(Read({"sub", "..", "..", "outside", "secret.txt"}), "<refused>");
    // A single part that contains slashes is refused as a whole, not walked as a path.
    EXPECT_EQ(Read({"sub/../../outside/secret.txt"}), "<refused>");
    EXPECT_EQ(Read({""}), "<refused>");
}

TEST_F(OpenBeneathTest, EmptyPartsOpenTheBaseFolder) {
    const int fd = OpenBeneath(share.string(), {}, O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // With no parts, a missing base folder fails.
    EXPECT_LT(OpenBeneath((dir / "missing").string(), {}, O_RDONLY | O_DIRECTORY, 0), 0);
}

TEST_F(OpenBeneathTest, WritesAndCreatedFoldersStayInside) {
    // The final true argument lets the call create the missing folders new and deeper on the way,
    // and they are created inside the share.
    const int fd = OpenBeneath(share.string(), {"new", "deeper", "f.txt"}, O_WRONLY | O_CREAT | O_TRUNC, 0644, true);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(ReadFile(share / "new" / "deeper" / "f.txt"), "x");

    // Creation is refused through links that lead out, and also through a path that would first
    // create a folder beyond one.
    EXPECT_LT(OpenBeneath(share.string(), {"absLink", "planted.txt"}, O_WRONLY | O_CREAT, 0644, true), 0);
    EXPECT_LT(OpenBeneath(share.string(), {"relLink", "made", "planted.txt"}, O_WRONLY | O_CREAT, 0644, true), 0);
    EXPECT_LT(OpenBeneath(share.string(), {"sub", "fileLink"}, O_WRONLY | O_TRUNC, 0644), 0);
    // Nothing was planted outside, and the secret file was neither truncated nor rewritten.
    EXPECT_FALSE(fs::exists(dir / "outside" / "planted.txt"));
    EXPECT_FALSE(fs::exists(dir / "outside" / "made"));
    EXPECT_EQ(ReadFile(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(OpenBeneathTest, ALinkThatStaysInsideIsFollowedWhenTheKernelResolvesBeneath) {
    const std::string got = Read({"inLink", "in.txt"});
    // With openat2 the link resolves inside the share; the no-follow walk of
    // an older kernel refuses every link.
    EXPECT_TRUE(got == "inside" || got == "<refused>") << got;
}

} // namespace
} // namespace velodar
