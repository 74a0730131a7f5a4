/*
 * Checks the patcher's small steps: which parent id the argument list names, that waiting for that
 * parent ends at its bound, and how an update archive is named.
 */
#include "patcher/PatcherSteps.h"

#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace velodar {
namespace {

TEST(PatcherSteps, TheParentIsNamedByItsProcessId) {
    // The fallback whenever the arguments give no usable id is the real parent when its id is
    // above 1, else 0. An empty list expects 0 even then, and "1" is refused like text or a
    // negative.
    const int own = getppid() > 1 ? getppid() : 0;
    struct {
        std::vector<std::string> args;
        int expect;
    } cases[] = {
        {{}, 0},
        {{"/parent", "4242"}, 4242},
        {{"/parent"}, own},
        {{"/parent", "12x"}, own},
        {{"/parent", "-5"}, own},
        {{"/parent", "1"}, own},
        {{"anything"}, own},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentToWaitFor(c.args), c.expect) << c.args.size();
}

TEST(PatcherSteps, ParentWaitIsBounded) {
    int pid = StartProcess("/bin/sleep", {"30"});
    ASSERT_GT(pid, 0);
    WaitForParentExit(pid, 50); // returns although the process lives on
    // A zero bound only polls, so 0 here means sleep still runs and the wait above ended by its
    // bound; after SIGKILL the next wait sees the end and returns 1.
    EXPECT_EQ(WaitForProcessExit(pid, 0), 0);
    kill(pid, SIGKILL);
    EXPECT_EQ(WaitForProcessExit(pid, 10000), 1);
    WaitForParentExit(0, 10000); // nothing to wait for: returns at once
}

TEST(PatcherSteps, ArchiveNames) {
    EXPECT_EQ(ArchiveName(5), "update_5.zip");
    EXPECT_EQ(ArchiveName(-2), "update_-2.zip");
}

} // namespace
} // namespace velodar
