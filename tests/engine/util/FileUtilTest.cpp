/*
 * Exercises the file helpers against real files in a fresh temporary folder: existence, size and
 * folder checks, building nested folders, renaming to the first free numbered name, the program
 * folder taken from VELODAR_HOME, and a write that must deliver every byte despite signals. The
 * helpers report success as 1 and failure as 0, and the tests compare against those integers. Each
 * test makes its own TempDir. The environment variable, current directory and signal handlers are
 * process-wide, so the tests that change them put them back at their end.
 */
#include "engine/util/FileUtil.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each row is checked against all three queries. A named pipe counts as an existing file of size
// 0, while a folder is neither an existing file nor sized.
TEST(FileUtil, ExistsAndSizeOfFilesFoldersAndMissingPaths) {
    TempDir dir;
    WriteFile(dir / "a.bin", std::string(1234, 'x'));
    WriteFile(dir / "empty", "");
    fs::create_directory(dir / "sub");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

    // The flags are ints rather than bools because the helpers return 1 or 0.
    struct Case {
        std::string name;
        int exists;
        int64_t size;
        int isDir;
    };
    const Case cases[] = {
        {"a.bin", 1, 1234, 0},
        {"empty", 1, 0, 0},
        {"sub", 0, 0, 1},     // a folder is no file
        {"missing", 0, 0, 0},
        {"pipe", 1, 0, 0},    // must not block waiting for a writer
    };
    for (const auto& c : cases) {
        std::string path = (dir / c.name).string();
        EXPECT_EQ(FileExists(path), c.exists) << c.name;
        // The size starts at -1, so expecting 0 for the folder and the missing path shows that a
        // failed call writes 0 rather than leaving the output alone.
        int64_t size = -1;
        EXPECT_EQ(GetFileSize64(path.c_str(), &size), c.exists) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(IsDirectory(path), c.isDir) << c.name;
    }
    // The cast sends the null pointer to the C-string form, which must report 0 for it.
    EXPECT_EQ(FileExists(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(FileExists(""), 0);
    EXPECT_EQ(IsDirectory(""), 0);
}

// MakeDirs builds every missing level, accepts a folder that already exists and a trailing slash,
// and returns 0 when one level is an ordinary file.
TEST(FileUtil, MakeDirsCreatesEveryPart) {
    TempDir dir;
    std::string deep = dir.Str() + "/a/b/c";
    EXPECT_EQ(MakeDirs(deep), 1);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(MakeDirs(deep), 1) << "an existing folder is fine";
    EXPECT_EQ(MakeDirs(dir.Str() + "/x/y/"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));

    WriteFile(dir / "file", "data");
    EXPECT_EQ(MakeDirs(dir.Str() + "/file/z"), 0) << "a part that is a file";
    // The file that blocked the path keeps its contents, so the failed call did not replace it
    // with a folder.
    EXPECT_EQ(ReadFile(dir / "file"), "data");
}

// P turns a bare name into a full path under the fixture's folder, so expected names compare
// exactly with the path the call reports.
class RenameToFreeNameTest : public testing::Test {
protected:
    std::string P(const std::string& name) const { return (m_dir / name).string(); }
    TempDir m_dir;
};

TEST_F(RenameToFreeNameTest, FreeTargetIsUsedAsIs) {
    WriteFile(P("src"), "new");
    std::string used;
    ASSERT_EQ(RenameToFreeName(P("src"), P("a.avi"), &used), 1);
    EXPECT_EQ(used, P("a.avi"));
    EXPECT_EQ(ReadFile(P("a.avi")), "new");
    EXPECT_FALSE(fs::exists(P("src")));
}

// Each call takes the lowest free number: s1 gets a(1).avi, and s2 gets a(2).avi because a(1) is
// taken by then. No earlier file is overwritten.
TEST_F(RenameToFreeNameTest, TakenNamesGetNumbersAndAreNeverOverwritten) {
    WriteFile(P("a.avi"), "old");
    WriteFile(P("s1"), "one");
    WriteFile(P("s2"), "two");
    std::string used;
    ASSERT_EQ(RenameToFreeName(P("s1"), P("a.avi"), &used), 1);
    EXPECT_EQ(used, P("a(1).avi"));
    ASSERT_EQ(RenameToFreeName(P("s2"), P("a.avi"), &used), 1);
    EXPECT_EQ(used, P("a(2).avi"));
    EXPECT_EQ(ReadFile(P("a.avi")), "old");
    EXPECT_EQ(ReadFile(P("a(1).avi")), "one");
    EXPECT_EQ(ReadFile(P("a(2).avi")), "two");
}

// The number goes before the last dot of the final component only. With no dot, or only a leading
// dot, it goes at the end: x.tar.gz becomes x.tar(1).gz, and .hidden becomes .hidden(1).
TEST_F(RenameToFreeNameTest, NameAndExtensionSplit) {
    struct Case {
        const char* target;
        const char* expect;
    };
    const Case cases[] = {
        {"noext", "noext(1)"},
        {"x.tar.gz", "x.tar(1).gz"},
        {"d.ir/file", "d.ir/file(1)"},  // a dot in the folder is no extension
        {".hidden", ".hidden(1)"},      // stays a hidden name
        {"영화.avi", "영화(1).avi"},
    };
    fs::create_directory(m_dir / "d.ir");
    for (const auto& c : cases) {
        // The source holds its own target's name, so reading the expected name proves which rename
        // landed there.
        WriteFile(P(c.target), "taken");
        WriteFile(P("src"), c.target);
        std::string used;
        ASSERT_EQ(RenameToFreeName(P("src"), P(c.target), &used), 1) << c.target;
        EXPECT_EQ(used, P(c.expect));
        EXPECT_EQ(ReadFile(P(c.expect)), c.target);
        EXPECT_EQ(ReadFile(P(c.target)), "taken");
    }
}

TEST_F(RenameToFreeNameTest, CBufferForm) {
    WriteFile(P("a.txt"), "old");
    WriteFile(P("src"), "new");
    char out[kPathBufferSize];
    // The buffer is filled with 'x' first, so the string compare proves the call wrote a
    // terminator.
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(RenameToFreeName(P("src").c_str(), P("a.txt").c_str(), out), 1);
    EXPECT_STREQ(out, P("a(1).txt").c_str());
    WriteFile(P("src"), "again");
    // A null output buffer is accepted. The number is 2 because the previous call took a(1).txt.
    EXPECT_EQ(RenameToFreeName(P("src").c_str(), P("a.txt").c_str(), nullptr), 1);
    EXPECT_EQ(ReadFile(P("a(2).txt")), "again");
}

TEST_F(RenameToFreeNameTest, MissingSourceTouchesNothing) {
    WriteFile(P("a.avi"), "old");
    std::string used = "unchanged";
    // A missing source returns 0 whether the target is taken or free, and the reported name is
    // left untouched.
    EXPECT_EQ(RenameToFreeName(P("nope"), P("a.avi"), &used), 0);
    EXPECT_EQ(RenameToFreeName(P("nope"), P("free.avi"), &used), 0);
    EXPECT_EQ(used, "unchanged");
    EXPECT_EQ(ReadFile(P("a.avi")), "old");
    EXPECT_FALSE(fs::exists(P("a(1).avi")));
    EXPECT_FALSE(fs::exists(P("free.avi")));
}

TEST_F(RenameToFreeNameTest, FailureLeavesTheSource) {
    WriteFile(P("src"), "data");
    // The rename fails because the target folder does not exist, and the source stays where it
    // was.
    EXPECT_EQ(RenameToFreeName(P("src"), P("no/such/folder/a.avi"), nullptr), 0);
    EXPECT_EQ(ReadFile(P("src")), "data");
}

// With f.dat and f(1).dat through f(9999).dat all taken, the call gives up and returns 0 rather
// than searching on.
TEST_F(RenameToFreeNameTest, SearchIsBounded) {
    WriteFile(P("f.dat"), "");
    for (int n = 1; n <= 9999; ++n)
        WriteFile(P("f(" + std::to_string(n) + ").dat"), "");
    WriteFile(P("src"), "data");
    EXPECT_EQ(RenameToFreeName(P("src"), P("f.dat"), nullptr), 0);
    EXPECT_EQ(ReadFile(P("src")), "data");
}

// In both the string and the buffer form, GetModuleFolder returns VELODAR_HOME with a trailing
// slash.
TEST(ProgramFolder, ModuleFolderFollowsVelodarHome) {
    TempDir home;
    setenv("VELODAR_HOME", home.Str().c_str(), 1);
    std::string expect = home.Str() + "/";
    EXPECT_EQ(GetModuleFolder(), expect);

    char buf[kPathBufferSize];
    ASSERT_EQ(GetModuleFolder(buf), 1);
    EXPECT_EQ(std::string(buf), expect);
    // The path plus its slash cannot fit in 4 bytes. The call returns 0 and leaves an empty string
    // rather than a partial path.
    char tiny[4] = "abc";
    EXPECT_EQ(GetModuleFolder(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");

    // The working directory is saved because SetCurrentDirToExe changes it for the whole process.
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(SetCurrentDirToExe(), 1);
    // The temporary path is made canonical because the current directory comes back resolved, and
    // the temporary path may pass through a link.
    EXPECT_EQ(fs::current_path(), fs::canonical(home.Path()));
    ASSERT_EQ(chdir(cwd), 0);
    unsetenv("VELODAR_HOME");
}

// The counter is atomic because the handler runs on the writer thread while the main thread reads
// the count.
std::atomic<int> g_signalsSeen{0};

void CountSignal(int) { ++g_signalsSeen; }

// A write blocked on a slow reader, interrupted again and again by a signal
// whose handler does not restart system calls: every byte still arrives,
// in order, and the write reports success.
TEST(FileUtil, WriteAllGoesOnAfterASignal) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Small buffers make the 1 MiB write fill the socket quickly, so the writer is already blocked
    // when the signals arrive.
    const int small = 4096; // the writer blocks after a few kilobytes
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const timeval bound{10, 0}; // a writer that gave up cannot hang the reader
    setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

    struct sigaction counting {}, previous {};
    counting.sa_handler = CountSignal;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = 0; // no SA_RESTART: a blocked write returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &counting, &previous), 0);
    g_signalsSeen = 0;

    // Adding i >> 9 changes the pattern for every 512-byte block, so the stream is no short
    // repeating cycle. A dropped or doubled chunk would then show in the final compare.
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + (i >> 9)) & 0xFF);
    // The result starts at -1, so a writer that never returned cannot be mistaken for a failure
    // (0) or a success (1).
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        result = WriteAll(fds[0], data.data(), data.size());
        done = true;
        ::close(fds[0]);
    });
    // The reader does not read yet: the writer is blocked while these come.
    for (int i = 0; i < 20 && !done.load(); ++i) {
        // pthread_kill aims the signal at the writer thread, so the call interrupted is the
        // blocked write. The loop stops early once the writer has finished.
        pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string received;
    char buffer[65536];
    // Reading continues until the writer closes its end (read returns 0). An EINTR is retried. Any
    // other error, including the ten-second receive timeout, ends the loop.
    for (;;) {
        const ssize_t n = ::read(fds[1], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // The join comes after draining because the writer cannot finish until the reader empties the
    // socket.
    writer.join();
    ::close(fds[1]);
    sigaction(SIGUSR1, &previous, nullptr);

    // More than one handler run shows the write was interrupted repeatedly, not once.
    EXPECT_GT(g_signalsSeen.load(), 1);
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

TEST(FileUtil, WriteAllFailsOnAClosedReaderAndABadDescriptor) {
    // A negative descriptor fails with 0.
    EXPECT_EQ(WriteAll(-1, "x", 1), 0);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, writing to the closed peer fails with EPIPE instead of ending the test
    // process.
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    EXPECT_EQ(WriteAll(fds[0], "abc", 3), 0); // EPIPE: no retry for ever
    sigaction(SIGPIPE, &previous, nullptr);
    ::close(fds[0]);
    // A zero-length write succeeds even on a bad descriptor, so the length is checked before the
    // descriptor is used.
    EXPECT_EQ(WriteAll(-1, "abc", 0), 1); // nothing to write
}

} // namespace
} // namespace velodar
