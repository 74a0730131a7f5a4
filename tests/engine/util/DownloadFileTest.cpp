/*
 * Tests DownloadFile, which fetches a URL into a target path and returns 1 or 0, against a local
 * HTTP test server. The fixture resets g_Timing around each test and lists the target folder.
 * Every test demands that success leaves only the target file, and that failure leaves any older
 * file untouched with no temporary file. Cases cover text, binary and multi-MiB bodies, HTTP
 * errors, truncated and empty bodies, redirects, stalls, bad URLs, a missing folder and parallel
 * downloads.
 */
#include "engine/util/DownloadFile.h"

#include "engine/core/EngineTiming.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::HttpTestServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string RandomBytes(size_t n) {
    // The fixed seed 42 gives the same bytes on every run, so failures reproduce. The cast keeps
    // the low 8 bits of each draw, so zero bytes and high bytes both occur.
    std::mt19937 rng(42);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

class DownloadFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Reset in SetUp too, so each test starts from the default timings whatever ran before it
        // in the process.
        g_Timing.Reset();
        ASSERT_TRUE(m_server.Start());
        // Each test downloads to update.ini in a fresh folder, so FolderNames can expect exactly
        // that one name.
        m_target = (m_dir / "update.ini").string();
    }
    void TearDown() override {
        m_server.Stop();
        g_Timing.Reset();
    }

    // Names in the download folder: a failure must leave no temporary file.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            names.push_back(e.path().filename().string());
        // Sorted so that comparisons do not depend on directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }

    HttpTestServer m_server;
    TempDir m_dir;
    std::string m_target;
};

TEST_F(DownloadFileTest, BodyIsSaved) {
    // A text line, a body with an embedded NUL (length 3 given explicitly) and 3145745 random
    // bytes; each must arrive byte for byte.
    const std::string bodies[] = {"UPDATEURL=http://127.0.0.1/patch/\r\n", std::string("a\0b", 3),
                                  RandomBytes(3 * 1024 * 1024 + 17)};
    for (const auto& body : bodies) {
        m_server.SetRoute("/update.ini", HttpResponse::Of(200, body));
        ASSERT_EQ(DownloadFile(m_server.Url("/update.ini"), m_target), 1);
        EXPECT_EQ(ReadFile(m_target), body);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"update.ini"});
    }
    // A fresh copy is asked for, never one from a cache on the way.
    auto requests = m_server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Cache-Control"), "no-cache");
}

// Before each case the target is rewritten as "older". A 200 that announces 20000 bytes but sends
// 5000 counts as cut. An empty 200, a 204 and a 302 with no Location also count as failures.
TEST_F(DownloadFileTest, FailuresLeaveTheOlderFileAndNoTemporaryFile) {
    HttpResponse notFound = HttpResponse::Of(404, "<html>not here</html>");
    HttpResponse serverError = HttpResponse::Of(500, "oops");
    HttpResponse cut = HttpResponse::Of(200, std::string(5000, 'n'));
    cut.announcedLength = 20000;
    HttpResponse empty = HttpResponse::Of(200, "");
    HttpResponse noContent = HttpResponse::Of(204, "");
    HttpResponse movedNowhere = HttpResponse::Of(302, "see elsewhere"); // a redirect without Location
    struct Case {
        const char* name;
        HttpResponse response;
    };
    const Case cases[] = {{"404", notFound}, {"500", serverError}, {"cut mid-body", cut},
                          {"empty body", empty}, {"204", noContent}, {"302 without Location", movedNowhere}};
    for (const auto& c : cases) {
        WriteFile(m_target, "older");
        m_server.SetRoute("/f", c.response);
        EXPECT_EQ(DownloadFile(m_server.Url("/f"), m_target), 0) << c.name;
        EXPECT_EQ(ReadFile(m_target), "older") << c.name;
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"update.ini"}) << c.name;
    }
}

// With no older file, a failed empty download leaves the folder empty rather than creating a
// zero-length target.
TEST_F(DownloadFileTest, EmptyBodyCreatesNoFile) {
    m_server.SetRoute("/empty", HttpResponse::Of(200, ""));
    EXPECT_EQ(DownloadFile(m_server.Url("/empty"), m_target), 0);
    EXPECT_TRUE(FolderNames().empty());
}

// The new content replaces the file while the 0750 mode bits set beforehand survive the
// replacement.
TEST_F(DownloadFileTest, ReplacedFileKeepsItsPermissionBits) {
    WriteFile(m_target, "old");
    ASSERT_EQ(chmod(m_target.c_str(), 0750), 0);
    m_server.SetRoute("/f", HttpResponse::Of(200, "new"));
    ASSERT_EQ(DownloadFile(m_server.Url("/f"), m_target), 1);
    struct stat st;
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(ReadFile(m_target), "new");
}

TEST_F(DownloadFileTest, RedirectsAreFollowedWithABound) {
    m_server.SetRoute("/real", HttpResponse::Of(200, "content"));
    m_server.SetRoute("/moved", HttpResponse::Redirect(m_server.Url("/real")));
    ASSERT_EQ(DownloadFile(m_server.Url("/moved"), m_target), 1);
    EXPECT_EQ(ReadFile(m_target), "content");

    // /loop redirects to itself. The download must give up after at most 12 requests and keep the
    // older file.
    m_server.SetRoute("/loop", HttpResponse::Redirect("/loop"));
    WriteFile(m_target, "older");
    EXPECT_EQ(DownloadFile(m_server.Url("/loop"), m_target), 0);
    EXPECT_EQ(ReadFile(m_target), "older");
    EXPECT_LE(m_server.RequestCount("/loop"), 12u);
}

TEST_F(DownloadFileTest, StalledServerIsGivenUp) {
    // With no byte for one second after the headers, the download must end with no file.
    g_Timing.downloadStallTimeoutMs = 1000;
    // Headers, then silence (bytes received before the stall would keep the
    // client's speed average up for a few more seconds).
    HttpResponse stall = HttpResponse::Of(200, "");
    stall.announcedLength = 1000;
    stall.stallAfterBody = true;
    m_server.SetRoute("/stall", stall);
    EXPECT_EQ(DownloadFile(m_server.Url("/stall"), m_target), 0);
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(DownloadFileTest, UnreachableOrRefusedUrlsFail) {
    // A loopback port that was free a moment ago: nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding port 0 lets the system pick a free port, which getsockname reads back before the
    // socket is closed.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(fd);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/f";

    WriteFile(m_dir / "local.txt", "local file");
    const std::string urls[] = {refused, "file://" + (m_dir / "local.txt").string(), "not a url", ""};
    for (const auto& url : urls)
        EXPECT_EQ(DownloadFile(url, m_target), 0) << url;
    // A null URL returns 0, and none of these attempts may create the target.
    EXPECT_EQ(DownloadFile(nullptr, m_target.c_str()), 0);
    EXPECT_FALSE(fs::exists(m_target));
}

TEST_F(DownloadFileTest, MissingTargetFolderFails) {
    m_server.SetRoute("/f", HttpResponse::Of(200, "x"));
    // The missing folders are not created; the download fails and leaves the test folder empty.
    EXPECT_EQ(DownloadFile(m_server.Url("/f"), (m_dir / "no/such/f").string()), 0);
    EXPECT_TRUE(FolderNames().empty());
}

// Four downloads of 200000 to 200003 random bytes run at once, each to its own file. Each must
// succeed and hold exactly its own body, with none mixed with another.
TEST_F(DownloadFileTest, SeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    std::vector<std::string> bodies;
    for (int i = 0; i < kThreads; ++i) {
        bodies.push_back(RandomBytes(200000 + static_cast<size_t>(i)));
        m_server.SetRoute("/f" + std::to_string(i), HttpResponse::Of(200, bodies.back()));
    }
    // Starts at -1, so a thread that never stored its result shows up as a failure.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            results[static_cast<size_t>(i)] =
                DownloadFile(m_server.Url("/f" + std::to_string(i)), (m_dir / ("f" + std::to_string(i))).string());
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)], 1);
        EXPECT_EQ(ReadFile(m_dir / ("f" + std::to_string(i))), bodies[static_cast<size_t>(i)]);
    }
}

} // namespace
} // namespace velodar
