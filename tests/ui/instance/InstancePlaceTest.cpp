// Which folder holds the lock and the socket, over the ways the session
// folder and the shared temporary folder can be wrong.

#include "ui/instance/InstanceLock.h"
#include "ui/instance/InstancePlace.h"
#include "ui/instance/InstanceTestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {
namespace {

using test::RuntimeDir;

// The effective user id in decimal, which forms the fallback folder name "velodar-<uid>".
std::string Uid() {
    return std::to_string(geteuid());
}

// lstat reports a link itself rather than its target, and only the permission bits are kept. If
// the path is missing, st stays zeroed and the result is 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The three arguments are the runtime folder, the temporary folder and the home folder. A runtime
// path given with a trailing slash keeps exactly one slash, and the lock and socket file names are
// kInstanceName plus ".lock" or ".sock".
TEST(InstancePlace, PrivateRuntimeDirIsUsed) {
    RuntimeDir xdg, tmp, home;
    const std::string runtime = xdg.Path() + "/";
    const InstancePlace p = FindInstancePlace({runtime.c_str(), tmp.Path(), home.Path()});
    EXPECT_EQ(p.folder, xdg.Path() + "/");
    EXPECT_EQ(p.lockPath, xdg.Path() + "/" + kInstanceName + ".lock");
    EXPECT_EQ(p.socketPath, xdg.Path() + "/" + kInstanceName + ".sock");
    EXPECT_TRUE(p.problem.empty()) << p.problem;
}

TEST(InstancePlace, FallsBackPastABadRuntimeDir) {
    RuntimeDir xdg, tmp, home;
    const std::string openDir = xdg.Path() + "/open";
    const std::string link = xdg.Path() + "/link";
    const std::string file = xdg.Path() + "/file";
    ASSERT_EQ(mkdir(openDir.c_str(), 0755), 0);
    // mkdir's mode is cut by the umask, so chmod sets the open 0755 explicitly.
    ASSERT_EQ(chmod(openDir.c_str(), 0755), 0);
    ASSERT_EQ(symlink(xdg.Path().c_str(), link.c_str()), 0);
    ASSERT_GE(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    const std::string missing = xdg.Path() + "/missing";
    const std::string longDir = xdg.Path() + "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(longDir.c_str(), 0700), 0);

    const char* bad[] = {nullptr, "", "relative/dir", openDir.c_str(), link.c_str(),
                         file.c_str(), missing.c_str(), longDir.c_str()};
    // Each unusable runtime value falls back to <tmp>/velodar-<uid>/ with mode 0700 and a reported
    // problem. The unusable values are: unset, empty, relative, open to others, a link, a plain
    // file, missing, or a folder with a 60-character name. The same fallback folder, made on the
    // first pass, is accepted again on later passes.
    for (const char* runtime : bad) {
        SCOPED_TRACE(runtime ? runtime : "(unset)");
        const InstancePlace p = FindInstancePlace({runtime, tmp.Path(), home.Path()});
        const std::string expected = tmp.Path() + "/velodar-" + Uid() + "/";
        EXPECT_EQ(p.folder, expected);
        EXPECT_EQ(p.socketPath, expected + kInstanceName + ".sock");
        EXPECT_FALSE(p.problem.empty());
        EXPECT_EQ(ModeOf(tmp.Path() + "/velodar-" + Uid()), 0700u);
    }
}

// One temporary folder has velodar-<uid> open to everyone, the other has it as a link. Both are
// passed over for <home>/run/, created with mode 0700, and the home path's trailing slash is not
// doubled.
TEST(InstancePlace, ATakenTemporaryFolderIsPassedOver) {
    RuntimeDir tmp1, tmp2, home;
    // Someone made the name open to others, or pointed it elsewhere.
    const std::string openDir = tmp1.Path() + "/velodar-" + Uid();
    ASSERT_EQ(mkdir(openDir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(openDir.c_str(), 0777), 0);
    const std::string linked = tmp2.Path() + "/velodar-" + Uid();
    ASSERT_EQ(symlink(home.Path().c_str(), linked.c_str()), 0);

    for (const std::string& tmp : {tmp1.Path(), tmp2.Path()}) {
        SCOPED_TRACE(tmp);
        const InstancePlace p = FindInstancePlace({nullptr, tmp, home.Path() + "/"});
        EXPECT_EQ(p.folder, home.Path() + "/run/");
        EXPECT_EQ(ModeOf(home.Path() + "/run"), 0700u);
    }
    // The open folder is skipped, not tightened.
    EXPECT_EQ(ModeOf(openDir), 0777u); // left as it was
}

// With no runtime folder and both candidates open to others, no paths are returned, only a
// problem.
TEST(InstancePlace, NothingPrivateLeavesNoFolder) {
    RuntimeDir tmp, home;
    const std::string openDir = tmp.Path() + "/velodar-" + Uid();
    ASSERT_EQ(mkdir(openDir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(openDir.c_str(), 0755), 0);
    const std::string openRun = home.Path() + "/run";
    ASSERT_EQ(mkdir(openRun.c_str(), 0755), 0);
    ASSERT_EQ(chmod(openRun.c_str(), 0755), 0);
    const InstancePlace p = FindInstancePlace({nullptr, tmp.Path(), home.Path()});
    EXPECT_TRUE(p.folder.empty());
    EXPECT_TRUE(p.lockPath.empty());
    EXPECT_TRUE(p.socketPath.empty());
    EXPECT_FALSE(p.problem.empty());
}

TEST(InstanceLock, OneHolderAtATimeAndFreedWithTheObject) {
    RuntimeDir dir;
    const std::string path = dir.Path() + "/x.lock";
    {
        CInstanceLock first, second;
        // Acquiring again through the same object succeeds, while a second object in the same
        // process is refused.
        EXPECT_EQ(first.Acquire(path), CInstanceLock::Result::Acquired);
        EXPECT_EQ(first.Acquire(path), CInstanceLock::Result::Acquired);
        EXPECT_EQ(second.Acquire(path), CInstanceLock::Result::HeldElsewhere);
        EXPECT_FALSE(second.Held());
        // The lock's descriptor is not passed on to a program started from here.
        int held = 0;
        // Looks for descriptors that point at the lock file. Exactly one must exist, so the
        // repeated Acquire opened no second descriptor, and it must be close-on-exec.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec) != path)
                continue;
            ++held;
            EXPECT_TRUE(fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC);
        }
        EXPECT_EQ(held, 1);
    }
    // Both holders were destroyed at the end of the block, so the lock is free again.
    CInstanceLock again;
    EXPECT_EQ(again.Acquire(path), CInstanceLock::Result::Acquired);
}

// A link at the lock path is refused with an error, and nothing is created at its target. A
// missing parent folder is not created either.
TEST(InstanceLock, NeverThroughALinkNorIntoAMissingFolder) {
    RuntimeDir dir, other;
    const std::string target = other.Path() + "/target";
    const std::string link = dir.Path() + "/x.lock";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    CInstanceLock lock;
    EXPECT_EQ(lock.Acquire(link), CInstanceLock::Result::Failed);
    EXPECT_FALSE(lock.Error().empty());
    EXPECT_NE(access(target.c_str(), F_OK), 0); // nothing made at the link's end
    CInstanceLock missing;
    EXPECT_EQ(missing.Acquire(dir.Path() + "/no/such/x.lock"), CInstanceLock::Result::Failed);
}

} // namespace
} // namespace velodar
