/*
 * Runs real programs through StartProcess and checks what reaches them and what comes back.
 * Arguments arrive as-is with no shell between, failures to start come back as -1, and no
 * inherited descriptors are passed on. Waits are bounded and reap the child, and the exit status
 * and process ids are reported.
 */
#include "platform/os/Process.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velodar {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr int kBoundMs = 10000;

// Returns the exit code, or -1 when the child was signalled or did not end within kBoundMs. In
// that case status stays -1, which WIFEXITED rejects.
int ExitCodeOf(int pid) {
    int status = -1;
    EXPECT_EQ(WaitForProcessExit(pid, kBoundMs, &status), 1);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessTest, ArgumentsReachTheProgramVerbatim) {
    TempDir dir;
    std::string out = (dir / "out").string();
    // Shell syntax in an argument must stay text: no shell runs between us
    // and the program.
    const std::vector<std::string> args = {"-c", "printf '%s|%s' \"$1\" \"$2\" > \"$0\"", out, "$(touch pwned); a b", "'\";"};
    // Under sh -c the first argument after the script becomes $0, so out is $0 and the two
    // shell-syntax strings are $1 and $2. The file must hold them verbatim, and no pwned file may
    // appear.
    int pid = StartProcess("/bin/sh", args);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    EXPECT_EQ(ReadFile(out), "$(touch pwned); a b|'\";");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessTest, ProgramsThatCannotRunAreReported) {
    TempDir dir;
    WriteFile(dir / "noexec", "#!/bin/sh\nexit 0\n");
    // Mode 0644 leaves the script without an execute bit, so it must fail to start just like a
    // missing file or an empty path.
    chmod((dir / "noexec").c_str(), 0644);
    EXPECT_EQ(StartProcess((dir / "missing").string(), {}), -1);
    EXPECT_EQ(StartProcess((dir / "noexec").string(), {}), -1);
    EXPECT_EQ(StartProcess("", {}), -1);
}

TEST(ProcessTest, InheritableDescriptorsAreNotPassedOn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // deliberately without close-on-exec
    // The child shell looks in /proc for the pipe's two descriptor numbers and exits 1 if either
    // is open in it.
    std::string probe = "[ -e /proc/$$/fd/" + std::to_string(fds[0]) + " ] && exit 1; [ -e /proc/$$/fd/" +
                        std::to_string(fds[1]) + " ] && exit 1; exit 0";
    int pid = StartProcess("/bin/sh", {"-c", probe});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(ProcessTest, WaitIsBoundedAndSeesTheEnd) {
    int pid = StartProcess("/bin/sleep", {"30"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcessExit(pid, 50), 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    EXPECT_EQ(WaitForProcessExit(pid, kBoundMs, &status), 1);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Reaped: the number names no process any more.
    EXPECT_EQ(WaitForProcessExit(pid, 0), 1);
    // Zero and negative ids, which waitpid would read as process groups, give -1.
    EXPECT_EQ(WaitForProcessExit(0, 10), -1);
    EXPECT_EQ(WaitForProcessExit(-5, 10), -1);
}

TEST(ProcessTest, ExitStatusIsReported) {
    int pid = StartProcess("/bin/sh", {"-c", "exit 7"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeOf(pid), 7);
    EXPECT_EQ(GetOwnProcessId(), static_cast<int>(getpid()));
    EXPECT_EQ(GetParentProcessId(), static_cast<int>(getppid()));
}

} // namespace
} // namespace velodar
