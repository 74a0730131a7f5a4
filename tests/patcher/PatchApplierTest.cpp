/*
 * Tests for CPatchApplier, which unpacks an update zip into an installation folder. Each test
 * builds an archive with test::WriteZip, sometimes damaging bytes or rewriting declared sizes,
 * then calls Apply with the folder path ending in a slash. It compares snapshots of the folder
 * taken before and after, so a refused archive must leave every file, folder and link as it was.
 * Protected data files and their side files are never written. The threaded tests run Apply on a
 * worker and steer it with Hold, Resume and Cancel. Hooks stop it at a byte count or at the
 * commit.
 */
#include "patcher/PatchApplier.h"

#include "ZipBuilder.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "platform/os/Process.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::ZipEntry;

// One name for CheckArchiveEntryPath: whether it passes, and the relative path and folder flag
// expected when it does.
struct PathCase {
    const char* name;
    bool ok;
    const char* relative;
    bool folder;
};

// A trailing slash marks a folder and is dropped from the path ("sub/" gives "sub" and folder
// true). Parent steps anywhere, a "./" start, absolute and drive-letter paths, backslashes, empty
// segments, the empty name, a lone slash and a newline are all refused.
const PathCase kPathCases[] = {
    {"a.txt", true, "a.txt", false},
    {"sub/dir/b.bin", true, "sub/dir/b.bin", false},
    {"sub/", true, "sub", true},
    {"../evil", false, "", false},
    {"sub/../../evil", false, "", false},
    {"sub/..", false, "", false},
    {"./a", false, "", false},
    {"/abs/path", false, "", false},
    {"C:\\Windows\\x.dll", false, "", false},
    {"C:/x", false, "", false},
    {"sub\\x", false, "", false},
    {"a//b", false, "", false},
    {"", false, "", false},
    {"/", false, "", false},
    {"a\nb", false, "", false},
};

TEST(ArchiveEntryPath, OnlyPathsInsideTheFolderPass) {
    for (const auto& c : kPathCases) {
        std::string rel;
        bool folder = false;
        // The name is streamed into the failure so the case that broke is shown; rel and folder
        // are only compared when the path passes, since refused cases expect nothing of them.
        EXPECT_EQ(CheckArchiveEntryPath(c.name, &rel, &folder), c.ok) << "'" << c.name << "'";
        if (c.ok) {
            EXPECT_EQ(rel, c.relative);
            EXPECT_EQ(folder, c.folder);
        }
    }
    // Data files, their -journal, -wal and -shm side files, and anything below such a name are
    // protected; another suffix ("-old"), a longer name ("velodar.dat2") or another base name is
    // not.
    EXPECT_TRUE(IsProtectedDataFile("velodar.dat"));
    EXPECT_TRUE(IsProtectedDataFile("registry.db-journal"));
    EXPECT_TRUE(IsProtectedDataFile("rtfl.db"));
    EXPECT_TRUE(IsProtectedDataFile("completelist.db"));
    EXPECT_TRUE(IsProtectedDataFile("registry.db-wal"));
    EXPECT_TRUE(IsProtectedDataFile("velodar.dat-shm"));
    EXPECT_TRUE(IsProtectedDataFile("rtfl.db-journal/inside"));
    EXPECT_FALSE(IsProtectedDataFile("registry.db-old"));
    EXPECT_FALSE(IsProtectedDataFile("sub/velodar.dat2"));
    EXPECT_FALSE(IsProtectedDataFile("badword.db"));
}

// The installation and a separate work folder, so the archive never appears in the installation's
// snapshots.
class PatchApplierTest : public ::testing::Test {
protected:
    // Apply is always given the installation with a trailing slash, as here.
    std::string Install() const { return m_install.Str() + "/"; }
    std::string Zip() const { return (m_work / "update_5.zip").string(); }
    // Every file below the installation folder with its contents.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(m_install.Path())) {
            std::string rel = fs::relative(e.path(), m_install.Path()).string();
            // Links are recorded as "->link" without being followed, and folders as "<dir>".
            // Comparing two snapshots therefore catches new, removed or changed files, empty
            // folders and links alike.
            files[rel] = e.is_symlink() ? "->link" : e.is_directory() ? "<dir>" : ReadFile(e.path());
        }
        return files;
    }

    TempDir m_install;
    TempDir m_work;
};

// An entry with no stored mode replaces an executable and keeps its run bit. A stored 0100755 sets
// the bit and 0100644 leaves it clear. The protected velodar.dat keeps the user's contents.
TEST_F(PatchApplierTest, CreatesFoldersReplacesFilesAndKeepsRunBits) {
    WriteFile(m_install / "velodar", "old program");
    chmod((m_install / "velodar").c_str(), 0755);
    WriteFile(m_install / "readme.txt", "old readme");
    WriteFile(m_install / "velodar.dat", "the user's database");
    // Modes are the stored Unix modes: 0100644 a plain file, 040755 a folder, 0 none at all.
    ASSERT_TRUE(test::WriteZip(Zip(), {
                                          {"velodar", "new program", 0},          // no modes stored
                                          {"readme.txt", "new readme", 0100644},
                                          {"skin/", "", 040755},
                                          {"skin/img/logo.bmp", "BM....", 0100644},
                                          {"tools/helper", "#!/bin/sh\n", 0100755},
                                          {"velodar.dat", "an empty database", 0100644},
                                      }));
    CPatchApplier applier;
    ASSERT_EQ(applier.Apply(Zip(), Install()), EApplyResult::Ok) << applier.Reason();
    EXPECT_EQ(ReadFile(m_install / "velodar"), "new program");
    EXPECT_EQ(ReadFile(m_install / "readme.txt"), "new readme");
    EXPECT_EQ(ReadFile(m_install / "skin/img/logo.bmp"), "BM....");
    EXPECT_EQ(ReadFile(m_install / "velodar.dat"), "the user's database");
    // The protected entry is reported as skipped, and the apply still succeeds.
    EXPECT_EQ(applier.Skipped(), std::vector<std::string>{"velodar.dat"});
    struct stat st;
    ASSERT_EQ(stat((m_install / "velodar").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "a replaced program stays runnable";
    ASSERT_EQ(stat((m_install / "tools/helper").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "a stored run bit is kept";
    ASSERT_EQ(stat((m_install / "readme.txt").c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IXUSR);
    // After success the progress count has reached the total of the declared sizes.
    EXPECT_EQ(applier.Done(), applier.Total());
    // The staging folder is gone.
    for (auto& e : fs::directory_iterator(m_install.Path()))
        EXPECT_NE(e.path().filename().string().rfind(".update-", 0), 0u) << e.path();
}

// Side files that do not exist in the installation must not appear either, and neither may a
// folder entry carrying a protected name. The registry file stays byte for byte.
TEST_F(PatchApplierTest, DataFilesAndTheirSideFilesAreNeverWrittenWhetherOrNotTheyExist) {
    // A real registry in the installation, with the web host setting in it.
    setenv("VELODAR_HOME", m_install.Str().c_str(), 1);
    // With VELODAR_HOME pointing at the installation, this writes registry.db there; the assert
    // expects 1 back.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, "http://127.0.0.1:9"), 1);
    const std::string registry = ReadFile(m_install / "registry.db");
    ASSERT_FALSE(registry.empty());
    // Most of these names are absent from the installation, so the rule is checked for targets
    // that do not exist yet.
    const std::vector<std::string> planted = {
        "registry.db-journal", "registry.db-wal", "registry.db-shm", "velodar.dat", "velodar.dat-journal",
        "rtfl.db",             "rtfl.db-wal",     "completelist.db", "completelist.db-shm"};
    std::vector<ZipEntry> entries = {{"readme.txt", "new readme", 0100644}};
    for (const auto& name : planted)
        entries.push_back({name, "planted by the archive: " + name, 0100644});
    // A folder entry named like a side file is skipped as well, so no folder of that name is
    // created.
    entries.push_back({"registry.db-journal/", "", 040755});
    ASSERT_TRUE(test::WriteZip(Zip(), entries));
    CPatchApplier applier;
    ASSERT_EQ(applier.Apply(Zip(), Install()), EApplyResult::Ok) << applier.Reason();
    EXPECT_EQ(ReadFile(m_install / "readme.txt"), "new readme");
    for (const auto& name : planted)
        EXPECT_FALSE(fs::exists(m_install / name)) << name;
    EXPECT_FALSE(fs::exists(m_install / "registry.db-journal"));
    // The registry is compared again after GetWebHost reads it, so that reading it does not change
    // its bytes either.
    EXPECT_EQ(ReadFile(m_install / "registry.db"), registry) << "the registry must stay byte for byte";
    EXPECT_EQ(GetWebHost(), "http://127.0.0.1:9");
    EXPECT_EQ(ReadFile(m_install / "registry.db"), registry);
    unsetenv("VELODAR_HOME");
}

// The damaged entry comes after an entry that replaces a file and one that makes a new folder. The
// refusal must still leave both absent from the snapshot.
TEST_F(PatchApplierTest, BadCrcInTheThirdEntryChangesNothing) {
    WriteFile(m_install / "first.txt", "old first");
    ASSERT_TRUE(test::WriteZip(Zip(), {
                                          {"first.txt", "new first", 0100644},
                                          {"newdir/second.txt", "second", 0100644},
                                          {"third.txt", "third-entry-content", 0100644},
                                          {"fourth.txt", "fourth", 0100644},
                                      }));
    // Damages the stored bytes of the third entry, so its check value no longer matches when it is
    // unpacked.
    ASSERT_TRUE(test::CorruptBytes(Zip(), "third-entry-content"));
    auto before = Snapshot();
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed);
    EXPECT_EQ(applier.Reason(), "entry damaged: third.txt");
    EXPECT_EQ(Snapshot(), before);
}

struct HostileCase {
    const char* name;
    ZipEntry entry;
    const char* reason; // the start of the refusal's reason
};

// Each hostile entry sits between a good entry before it and one after it, on the same fixture.
class HostileEntryTest : public PatchApplierTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileEntryTest, RefusesTheWholeArchive) {
    WriteFile(m_install / "keep.txt", "old");
    ASSERT_TRUE(test::WriteZip(Zip(), {{"keep.txt", "new", 0100644}, GetParam().entry, {"after.txt", "x", 0}}));
    auto before = Snapshot();
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed);
    // rfind(prefix, 0) == 0 tests that the reason starts with the expected words; the entry's name
    // may follow them.
    EXPECT_EQ(applier.Reason().rfind(GetParam().reason, 0), 0u) << applier.Reason();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(fs::exists(m_work / "evil"));
    EXPECT_FALSE(fs::exists("/tmp/velodar-evil-abs"));
}

// 0120777 is a symbolic link whose stored contents are its target, and 010644 is a FIFO. Both are
// refused by their file type, not by their path.
const HostileCase kHostile[] = {
    {"dot_dot", {"../evil", "x", 0}, "refused entry path"},
    {"nested_dot_dot", {"a/../../evil", "x", 0}, "refused entry path"},
    {"absolute", {"/tmp/velodar-evil-abs", "x", 0}, "refused entry path"},
    {"drive_letter", {"C:\\evil.txt", "x", 0}, "refused entry path"},
    {"backslash", {"..\\evil", "x", 0}, "refused entry path"},
    {"symbolic_link", {"link", "/etc/passwd", 0120777}, "refused special entry"},
    {"fifo", {"pipe", "", 010644}, "refused special entry"},
};

// The case name becomes the test's name suffix, such as Cases/HostileEntryTest.fifo/6.
INSTANTIATE_TEST_SUITE_P(Cases, HostileEntryTest, ::testing::ValuesIn(kHostile),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A folder link and a file link inside the installation point outside it. Writing through either
// is refused, and the outside folder gains nothing. Each archive gets a fresh applier.
TEST_F(PatchApplierTest, LinksInTheInstallationAreNotFollowed) {
    TempDir outside;
    fs::create_directory_symlink(outside.Path(), m_install / "data");
    fs::create_symlink(outside / "target.txt", m_install / "file-link");
    WriteFile(outside / "target.txt", "outside");
    const ZipEntry cases[] = {{"data/planted.txt", "x", 0}, {"file-link", "x", 0}};
    for (const auto& e : cases) {
        ASSERT_TRUE(test::WriteZip(Zip(), {e}));
        CPatchApplier applier;
        EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed) << e.name;
    }
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    EXPECT_EQ(ReadFile(outside / "target.txt"), "outside");
}

// One applier serves every call here, so each result depends only on the file given. Missing gives
// NoFile, zero bytes EmptyFile, and 5000 bytes of 'x' NotZip.
TEST_F(PatchApplierTest, BrokenArchiveFilesGetTheirCodes) {
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply((m_work / "missing.zip").string(), Install()), EApplyResult::NoFile);
    WriteFile(Zip(), "");
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::EmptyFile);
    WriteFile(Zip(), std::string(5000, 'x'));
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::NotZip);
    // A real archive cut short loses its end record.
    ASSERT_TRUE(test::WriteZip(Zip(), {{"a.txt", std::string(4000, 'a'), 0}}));
    std::string bytes = ReadFile(Zip());
    // Keeping the first half drops the central directory and end record at the archive's tail. For
    // that reason either NotZip or OpenFailed is accepted.
    WriteFile(Zip(), bytes.substr(0, bytes.size() / 2));
    EApplyResult cut = applier.Apply(Zip(), Install());
    EXPECT_TRUE(cut == EApplyResult::NotZip || cut == EApplyResult::OpenFailed);
    EXPECT_FALSE(fs::exists(m_install / "a.txt"));
}

// A cancel asked for before Apply is still in force when Apply starts, so it returns Cancelled
// without touching a.txt.
TEST_F(PatchApplierTest, CancelBeforeTheMoveChangesNothing) {
    WriteFile(m_install / "a.txt", "old");
    ASSERT_TRUE(test::WriteZip(Zip(), {{"a.txt", "new", 0}}));
    CPatchApplier applier;
    applier.Cancel();
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::Cancelled);
    EXPECT_EQ(ReadFile(m_install / "a.txt"), "old");
}

// An archive of a few entries, one of them many blocks long, over an
// installation that has the first of them.
class PatchApplierHoldTest : public PatchApplierTest {
protected:
    // The 400 KiB entry lets a pause at 100 KiB fall inside one file. velodar.dat checks that the
    // protected file survives a held, then finished, apply.
    void SetUp() override {
        WriteFile(m_install / "a.txt", "old a");
        WriteFile(m_install / "velodar.dat", "the user's database");
        ASSERT_TRUE(test::WriteZip(Zip(), {{"a.txt", "new a", 0100644},
                                           {"data/big.bin", std::string(400 * 1024, 'b'), 0100644},
                                           {"c.txt", "new c", 0100644}}));
        m_before = Snapshot();
    }
    // A test that fails while the worker still runs leaves a joinable thread, and destroying one
    // calls std::terminate. Cancel and join end it first.
    void TearDown() override {
        if (m_worker.joinable()) {
            m_applier.Cancel();
            m_worker.join();
        }
    }
    // The installation without the staging folder an unpacking under way
    // keeps in it.
    std::map<std::string, std::string> InstalledFiles() const {
        auto files = Snapshot();
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind(".update-", 0) == 0 ? files.erase(it) : std::next(it);
        return files;
    }
    void StartApply() {
        // m_result is written only by the worker and read only after the join in Finish.
        m_worker = std::thread([this] { m_result = m_applier.Apply(Zip(), Install()); });
    }
    EApplyResult Finish() {
        m_worker.join();
        return m_result;
    }

    CPatchApplier m_applier;
    std::thread m_worker;
    EApplyResult m_result = EApplyResult::Ok;
    std::map<std::string, std::string> m_before;
};

// pauseAt is the Done count at which the first hook makes the unpacking stand still.
struct HoldPointCase {
    const char* name;
    int64_t pauseAt;
};

class PatchApplierHoldPointTest : public PatchApplierHoldTest, public ::testing::WithParamInterface<HoldPointCase> {};

TEST_P(PatchApplierHoldPointTest, ACancelWhileHeldLeavesTheInstallationAsItWas) {
    // Only the pause point is set; the other two hooks are left empty.
    m_applier.SetHooks({GetParam().pauseAt, {}, {}});
    StartApply();
    ASSERT_TRUE(test::WaitFor([&] { return m_applier.Standing(); }));
    // A question takes its hold where the unpacking stands: nothing is
    // committed, nothing of the installation has changed.
    ASSERT_TRUE(m_applier.Hold());
    ASSERT_TRUE(test::WaitFor([&] { return m_applier.Standing(); }));
    const int64_t done = m_applier.Done();
    EXPECT_GE(done, GetParam().pauseAt);
    // Total is the sum of the declared sizes: 5 + 409600 + 5 = 409610. So the pause at 102400
    // stands with 102400 <= Done < 409610.
    EXPECT_LT(done, m_applier.Total());
    EXPECT_FALSE(m_applier.Committed());
    EXPECT_EQ(InstalledFiles(), m_before);
    // Cancelling while held ends the apply and removes the staging folder, so the full snapshot,
    // not just InstalledFiles, matches.
    m_applier.Cancel();
    EXPECT_EQ(Finish(), EApplyResult::Cancelled);
    EXPECT_EQ(Snapshot(), m_before) << "the staging folder stayed or a file changed";
}

// One point before any byte is unpacked, one inside data/big.bin.
const HoldPointCase kHoldPoints[] = {
    {"before_unpacking", 0},
    {"mid_unpacking", 100 * 1024},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatchApplierHoldPointTest, ::testing::ValuesIn(kHoldPoints),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Holds are counted. After two holds and one resume the unpacking still stands with Done
// unchanged, and only the second resume lets it finish.
TEST_F(PatchApplierHoldTest, AHeldUnpackingGoesOnOnlyWhenEveryHoldIsEnded) {
    m_applier.SetHooks({100 * 1024, {}, {}});
    StartApply();
    ASSERT_TRUE(test::WaitFor([&] { return m_applier.Standing(); }));
    ASSERT_TRUE(m_applier.Hold());
    ASSERT_TRUE(m_applier.Hold());
    const int64_t done = m_applier.Done();
    m_applier.Resume();
    // One hold is still taken: the unpacking stands where it stood.
    EXPECT_TRUE(m_applier.Standing());
    EXPECT_FALSE(m_applier.Committed());
    EXPECT_EQ(m_applier.Done(), done);
    m_applier.Resume();
    EXPECT_EQ(Finish(), EApplyResult::Ok) << m_applier.Reason();
    EXPECT_EQ(ReadFile(m_install / "a.txt"), "new a");
    EXPECT_EQ(ReadFile(m_install / "c.txt"), "new c");
    EXPECT_EQ(ReadFile(m_install / "velodar.dat"), "the user's database");
    EXPECT_TRUE(m_applier.Committed());
    // Once the install is committed, Hold returns false.
    EXPECT_FALSE(m_applier.Hold()) << "an install that is done cannot be held";
}

// The third hook runs at the commit. Here it blocks the worker on a condition variable, so the
// test sees the applier at exactly that point. With -1 as the pause point the worker runs on to
// the commit without standing.
TEST_F(PatchApplierHoldTest, PastTheCommitNoHoldIsTakenAndACancelDoesNotStopTheInstall) {
    std::mutex lock;
    std::condition_variable changed;
    bool committed = false, release = false;
    m_applier.SetHooks({-1, {}, [&] {
                            std::unique_lock<std::mutex> l(lock);
                            committed = true;
                            changed.notify_all();
                            changed.wait(l, [&] { return release; });
                        }});
    StartApply();
    {
        std::unique_lock<std::mutex> l(lock);
        // The 20 second bound fails the test rather than hanging it if the commit hook is never
        // reached; the predicate covers spurious wakeups.
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(20), [&] { return committed; }));
    }
    EXPECT_TRUE(m_applier.Committed());
    EXPECT_FALSE(m_applier.Hold());
    // Past the commit this cancel is ignored: after release Apply still returns Ok with every file
    // written.
    m_applier.Cancel();
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(Finish(), EApplyResult::Ok) << m_applier.Reason();
    EXPECT_EQ(ReadFile(m_install / "a.txt"), "new a");
    EXPECT_EQ(ReadFile(m_install / "data/big.bin"), std::string(400 * 1024, 'b'));
}

// A file entry over an existing folder, and an entry whose path passes through an existing file,
// are each refused, and the installation is unchanged.
TEST_F(PatchApplierTest, EntryOfTheWrongKindForTheInstalledOneIsRefused) {
    fs::create_directory(m_install / "plugins");
    WriteFile(m_install / "notes", "a file");
    auto before = Snapshot();
    const ZipEntry cases[] = {{"plugins", "a file over a folder", 0}, {"notes/x.txt", "through a file", 0}};
    for (const auto& e : cases) {
        ASSERT_TRUE(test::WriteZip(Zip(), {{"ok.txt", "x", 0}, e}));
        CPatchApplier applier;
        EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed) << e.name;
        EXPECT_EQ(Snapshot(), before);
    }
}

// 16 MiB of zeros compresses to a few KiB, and its declared size is then rewritten to 4096. Total
// counts declared sizes: 3 for "new" + 4096 = 4099. Done staying within it shows the inflated
// bytes past 4096 were never written.
TEST_F(PatchApplierTest, EntryThatInflatesPastItsDeclaredSizeIsStoppedBeforeItsBytesAreWritten) {
    WriteFile(m_install / "keep.txt", "old");
    // 4 KiB declared, 16 MiB inflated: a few KiB in the archive.
    const std::string bomb(16 << 20, '\0');
    ASSERT_TRUE(test::WriteZip(Zip(), {{"keep.txt", "new", 0100644}, {"bomb.bin", bomb, 0100644}}, true));
    ASSERT_TRUE(test::SetDeclaredSize(Zip(), "bomb.bin", 4096));
    // The small archive confirms the entry was stored compressed, so the check is made while
    // inflating.
    ASSERT_LT(fs::file_size(Zip()), 1u << 20);
    auto before = Snapshot();
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed);
    EXPECT_EQ(applier.Reason(), "entry larger than it declares: bomb.bin");
    EXPECT_EQ(applier.Total(), 3 + 4096);
    // Nothing past the declared sizes was ever written.
    EXPECT_LE(applier.Done(), applier.Total());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PatchApplierTest, DeclaredTotalBeyondTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    struct statvfs fsinfo;
    ASSERT_EQ(statvfs(m_install.Str().c_str(), &fsinfo), 0);
    // Free space for unprivileged users: available blocks times fragment size.
    const unsigned long long avail = static_cast<unsigned long long>(fsinfo.f_bavail) * fsinfo.f_frsize;
    const uint32_t each = 0xFFFFFF00u;
    // Each declared size is 4294967040, which fits a 32-bit size field. Adding 2 makes the
    // declared total exceed the free space. For 10 GiB free: 10737418240 / 4294967040 = 2, plus 2
    // gives 4 entries, about 17.2 GB.
    const unsigned long long count = avail / each + 2;
    // 4000 entries cover about 17 TB; a larger file system would need too big an archive.
    if (count > 4000)
        GTEST_SKIP() << "the file system is too large to be outgrown by declared sizes";
    std::vector<ZipEntry> entries = {{"keep.txt", "new", 0100644}};
    for (unsigned long long i = 0; i < count; ++i)
        entries.push_back({"big" + std::to_string(i) + ".bin", "small", 0100644});
    ASSERT_TRUE(test::WriteZip(Zip(), entries, true));
    for (unsigned long long i = 0; i < count; ++i)
        ASSERT_TRUE(test::SetDeclaredSize(Zip(), "big" + std::to_string(i) + ".bin", each));
    WriteFile(m_install / "keep.txt", "old");
    auto before = Snapshot();
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply(Zip(), Install()), EApplyResult::ExtractFailed);
    EXPECT_EQ(applier.Reason().rfind("not enough free space", 0), 0u) << applier.Reason();
    // Done of 0 shows the refusal came before any byte was unpacked.
    EXPECT_EQ(applier.Done(), 0);
    EXPECT_EQ(Snapshot(), before);
}

// A small file system of its own, where the machine lets the test mount one.
class SmallFileSystem {
public:
    // Only root may mount. When it is not root or the mount fails, m_mounted stays false and the
    // test skips. The tmpfs is capped at 2 MiB.
    explicit SmallFileSystem(const fs::path& at) : m_at(at) {
        if (geteuid() != 0)
            return;
        int pid = StartProcess("/bin/mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", at.string()});
        int status = 0;
        // WaitForProcessExit returning 1 is taken as the mount command having exited within 10
        // seconds; its exit status must then be 0.
        m_mounted = pid > 0 && WaitForProcessExit(pid, 10000, &status) == 1 && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    }
    // Only a file system this object mounted is unmounted. Declared after holder, small is
    // destroyed first, so the mount is gone before its folder is removed.
    ~SmallFileSystem() {
        if (!m_mounted)
            return;
        int pid = StartProcess("/bin/umount", {m_at.string()});
        if (pid > 0)
            WaitForProcessExit(pid, 10000);
    }
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};

// The installation is the 2 MiB mount, while the archive stays in the work folder. 64 MiB inflated
// from an entry that declares 4 KiB must be stopped before it fills the mount.
TEST_F(PatchApplierTest, InflatingEntryDoesNotFillASmallFileSystem) {
    TempDir holder;
    const fs::path mount = holder / "small";
    fs::create_directory(mount);
    SmallFileSystem small(mount);
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here (needs root and tmpfs)";
    WriteFile(mount / "keep.txt", "old");
    // 64 MiB inflated from an entry that declares 4 KiB, on 2 MiB.
    ASSERT_TRUE(test::WriteZip(Zip(), {{"bomb.bin", std::string(64 << 20, '\0'), 0100644}}, true));
    ASSERT_TRUE(test::SetDeclaredSize(Zip(), "bomb.bin", 4096));
    struct statvfs before;
    ASSERT_EQ(statvfs(mount.c_str(), &before), 0);
    CPatchApplier applier;
    EXPECT_EQ(applier.Apply(Zip(), mount.string() + "/"), EApplyResult::ExtractFailed);
    EXPECT_EQ(applier.Reason(), "entry larger than it declares: bomb.bin");
    struct statvfs after;
    ASSERT_EQ(statvfs(mount.c_str(), &after), 0);
    // Equal free blocks before and after mean no staged or partial bytes were left on the small
    // file system.
    EXPECT_EQ(after.f_bavail, before.f_bavail);
    EXPECT_EQ(ReadFile(mount / "keep.txt"), "old");
    EXPECT_FALSE(fs::exists(mount / "bomb.bin"));
}

} // namespace
} // namespace velodar
