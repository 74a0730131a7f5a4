/*
 * Checks NameThisThread against the name the system reports for the calling thread. Names of up to
 * 15 bytes come back whole, longer ones cut to their first 15 bytes, and a null name leaves the
 * earlier name in place.
 */
#include "platform/sync/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace velodar {
namespace {

std::string NameOf(pthread_t thread) {
    // If pthread_getname_np fails, NameOf returns "?", so a failed read shows up as a mismatch.
    char name[64] = {};
    if (pthread_getname_np(thread, name, sizeof name) != 0)
        return "?";
    return name;
}

TEST(ThreadName, ShortNamesStandAndLongOnesAreCutToWhatTheSystemKeeps) {
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"file server", "file server"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen bytes!!!", "sixteen bytes!!"},
        {"a name far longer than the kernel keeps", "a name far long"},
    };
    for (const Case& c : cases) {
        std::string seen;
        // Each case names a fresh thread, so the test runner's own thread keeps its name and no
        // case sees an earlier case's name.
        std::thread worker([&] {
            NameThisThread(c.given);
            seen = NameOf(pthread_self());
        });
        worker.join();
        EXPECT_EQ(seen, c.kept) << c.given;
    }
}

TEST(ThreadName, NoNameLeavesTheThreadsNameAsItWas) {
    std::string before, after;
    std::thread worker([&] {
        NameThisThread("kept");
        before = NameOf(pthread_self());
        NameThisThread(nullptr);
        after = NameOf(pthread_self());
    });
    worker.join();
    EXPECT_EQ(before, "kept");
    EXPECT_EQ(after, "kept");
}

} // namespace
} // namespace velodar
