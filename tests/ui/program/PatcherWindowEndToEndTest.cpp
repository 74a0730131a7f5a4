// The real patcher `update` on the display with a window manager, against a
// local web host that sends its archive without a length: the window while
// the bytes come, the network error of a host that never ends (answered as
// a person answers it), the complete text before the program starts, a
// cancel confirmed while the archive is unpacked, and an install, neither
// leaving a patch file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "patcher/ZipBuilder.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPatcherWindow = "^자동 업데이트$";

class PatcherWindowEndToEndTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(fs::exists(BinDir() + "/" + kPatcherExeName)) << "the update program is not built";
        home = dir.Str() + "/install";
        fs::create_directories(home);
        ASSERT_TRUE(web.Start());
        InHome([&] {
            RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, web.Url("").c_str());
            RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", 3);
        });
        web.SetRoute(kUpdateIniWebPath,
                     test::HttpResponse::Of(200, "[MAIN]\nVERSION=5\nUPDATEURL=" + web.Url("/patch/") + "\n"));
        // The stand-in main program notes its start.
        test::WriteFile(fs::path(home) / kMainExeName, "#!/bin/sh\necho started >> \"$VELODAR_HOME/started\"\n");
        chmod((home + "/" + kMainExeName).c_str(), 0755);
    }
    void TearDown() override {
        web.Stop();
        ProgramFixture::TearDown();
    }
    template <typename F>
    void InHome(F f) {
        const char* old = std::getenv("VELODAR_HOME");
        const std::string oldHome = old ? old : "";
        setenv("VELODAR_HOME", home.c_str(), 1);
        f();
        if (oldHome.empty())
            unsetenv("VELODAR_HOME");
        else
            setenv("VELODAR_HOME", oldHome.c_str(), 1);
    }
    bool StartPatcher(CChild& patcher) {
        return patcher.Start({BinDir() + "/" + kPatcherExeName}, Env(), dir.Str() + "/update.out");
    }
    // The patch files and staging folders in the installation folder.
    std::vector<std::string> PatchFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home)) {
            const std::string name = e.path().filename().string();
            if (name == kUpdateIniName || name.rfind("update_", 0) == 0 || name.rfind(".update-", 0) == 0)
                names.push_back(name);
        }
        return names;
    }
    uint32_t InstalledVersion() {
        uint32_t version = 0;
        InHome([&] { EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", &version), 1); });
        return version;
    }
    // An archive of several entries, one of them large, served with its
    // length; an installation of version 3 with its own readme and what an
    // earlier run of version 3 left.
    void PrepareLargeUpdate() {
        test::TempDir work;
        const std::string zip = (work / "a.zip").string();
        ASSERT_TRUE(test::WriteZip(zip, {{"readme.txt", "new readme", 0100644},
                                         {"data/blob.bin", std::string(4 << 20, 'q'), 0100644},
                                         {"skin/ok.bmp", "BM-ok", 0100644}}));
        web.SetRoute("/patch/update_5.zip", test::HttpResponse::Of(200, test::ReadFile(zip)));
        test::WriteFile(fs::path(home) / "readme.txt", "old readme");
        test::WriteFile(fs::path(home) / "velodar.dat", "the user's database");
        test::WriteFile(fs::path(home) / "update_3.zip", std::string(1 << 20, 'z'));
    }
    int64_t PartSize() {
        std::error_code ec;
        const auto size = fs::file_size(home + "/update_5.zip.part", ec);
        return ec ? -1 : static_cast<int64_t>(size);
    }

    test::HttpTestServer web;
};

TEST_F(PatcherWindowEndToEndTest, AHostThatNeverEndsShowsTheBytesSoFarThenTheNetworkErrorAndLeavesNothing) {
    ASSERT_TRUE(StartWindowManager());
    constexpr int64_t kLargest = 1 << 20;
    InHome([&] { RegSetDWORD(HKEY_LOCAL_MACHINE, kPatcherRegKey, kMaxArchiveBytesValue, kLargest); });
    test::HttpResponse endless = test::HttpResponse::Of(200, std::string(16 * 1024, 'e'));
    endless.framing = test::HttpResponse::EFraming::Chunked;
    endless.endless = true;
    endless.trickleBytes = 16 * 1024;
    endless.trickleIntervalMs = 100;
    web.SetRoute("/patch/update_5.zip", endless);

    CChild patcher;
    ASSERT_TRUE(StartPatcher(patcher));
    const std::string window = WaitWindow(kPatcherWindow, 20000);
    ASSERT_FALSE(window.empty()) << ReadAll(dir.Str() + "/update.out");
    int64_t most = 0;
    ASSERT_TRUE(test::WaitFor([&] { return (most = std::max(most, PartSize())) > 200 * 1024; }, 20000));
    // The bar at 0.0 % and the size line with the bytes so far.
    EXPECT_TRUE(ProgramFixture::Varied(Shot(window, "patcher-no-length.png")));

    std::string box;
    ASSERT_TRUE(test::WaitFor([&] {
        most = std::max(most, PartSize());
        for (const std::string& w : Windows(kPatcherWindow))
            if (w != window)
                box = w;
        return !box.empty() || !patcher.Running();
    }, 30000)) << "the download never ended";
    ASSERT_FALSE(box.empty()) << "no network error box";
    EXPECT_FALSE(fs::exists(home + "/update_5.zip.part")) << "the partial archive stayed";
    Shot(box, "patcher-network-error.png");
    Key(box, "Return");
    EXPECT_EQ(patcher.Wait(20000), 1);
    EXPECT_LE(most, kLargest);
    EXPECT_FALSE(fs::exists(home + "/update_5.zip"));
    EXPECT_FALSE(fs::exists(home + "/update_5.zip.part"));
    EXPECT_FALSE(fs::exists(home + "/" + kUpdateIniName));
    EXPECT_TRUE(test::WaitFor([&] { return !ReadAll(home + "/started").empty(); }, 10000));
}

TEST_F(PatcherWindowEndToEndTest, TheCompleteTextIsOnTheScreenWhenTheProgramStarts) {
    ASSERT_TRUE(StartWindowManager());
    // An archive sent without a length, ended by closing.
    test::TempDir work;
    const std::string zip = (work / "a.zip").string();
    const std::string text = "new readme";
    ASSERT_TRUE(test::WriteZip(zip, {{"readme.txt", text, 0100644}}));
    test::HttpResponse archive = test::HttpResponse::Of(200, test::ReadFile(zip));
    archive.framing = test::HttpResponse::EFraming::Close;
    web.SetRoute("/patch/update_5.zip", archive);

    CChild patcher;
    ASSERT_TRUE(StartPatcher(patcher));
    const std::string window = WaitWindow(kPatcherWindow, 20000);
    ASSERT_FALSE(window.empty()) << ReadAll(dir.Str() + "/update.out");
    // Once unpacked, the complete text stands in the window, which is still
    // up: the program has not been started yet.
    ASSERT_TRUE(test::WaitFor([&] { return ReadAll(home + "/readme.txt") == text; }, 20000));
    EXPECT_TRUE(Viewable(window)) << "the window went with the complete text";
    EXPECT_TRUE(ReadAll(home + "/started").empty());
    EXPECT_TRUE(ProgramFixture::Varied(Shot(window, "patcher-complete.png")));
    EXPECT_EQ(patcher.Wait(20000), 1);
    ASSERT_TRUE(test::WaitFor([&] { return !ReadAll(home + "/started").empty(); }, 10000));
    EXPECT_EQ(ReadAll(home + "/started"), "started\n");
    InHome([&] {
        uint32_t version = 0;
        EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", &version), 1);
        EXPECT_EQ(version, 5u);
    });
}

TEST_F(PatcherWindowEndToEndTest, ACancelConfirmedWhileUnpackingLeavesTheOldInstallationAndNoPatchFile) {
    ASSERT_TRUE(StartWindowManager());
    PrepareLargeUpdate();
    // The unpacking stands still a quarter of the way in, as long as no
    // question holds it, and says so in a file once the bar shows it.
    const std::string standing = dir.Str() + "/unpack-standing";
    extraEnv["VELODAR_TEST_UNPACK_PAUSE_AT"] = std::to_string(1 << 20);
    extraEnv["VELODAR_TEST_UNPACK_STANDING_FILE"] = standing;

    CChild patcher;
    ASSERT_TRUE(StartPatcher(patcher));
    const std::string window = WaitWindow(kPatcherWindow, 20000);
    ASSERT_FALSE(window.empty()) << ReadAll(dir.Str() + "/update.out");
    ASSERT_TRUE(test::WaitFor([&] { return !ReadAll(standing).empty(); }, 30000)) << "the unpacking never stood";
    // "패치 진행중..." over a bar part of the way.
    EXPECT_TRUE(ProgramFixture::Varied(Shot(window, "patcher-unpacking.png")));
    Key(window, "Escape");
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const std::string& w : Windows(kPatcherWindow))
            if (w != window)
                box = w;
        return !box.empty();
    }, 20000)) << "no cancel question";
    ScreenShot("patcher-unpack-cancel-question.png");
    // The question holds the unpacking: nothing of the new version is in
    // place while it is open.
    EXPECT_EQ(ReadAll(home + "/readme.txt"), "old readme");
    Key(box, "Return"); // 확인
    EXPECT_EQ(patcher.Wait(20000), 1);
    ASSERT_TRUE(test::WaitFor([&] { return !ReadAll(home + "/started").empty(); }, 10000));
    EXPECT_EQ(ReadAll(home + "/started"), "started\n");
    EXPECT_EQ(ReadAll(home + "/readme.txt"), "old readme");
    EXPECT_FALSE(fs::exists(home + "/data/blob.bin"));
    EXPECT_FALSE(fs::exists(home + "/skin"));
    EXPECT_EQ(ReadAll(home + "/velodar.dat"), "the user's database");
    EXPECT_EQ(InstalledVersion(), 3u);
    EXPECT_EQ(PatchFiles(), std::vector<std::string>{});
}

TEST_F(PatcherWindowEndToEndTest, AnInstallLeavesNoPatchFileBehind) {
    ASSERT_TRUE(StartWindowManager());
    PrepareLargeUpdate();
    CChild patcher;
    ASSERT_TRUE(StartPatcher(patcher));
    const std::string window = WaitWindow(kPatcherWindow, 20000);
    ASSERT_FALSE(window.empty()) << ReadAll(dir.Str() + "/update.out");
    ASSERT_TRUE(test::WaitFor([&] { return ReadAll(home + "/readme.txt") == "new readme"; }, 30000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(window, "patcher-installed.png")));
    EXPECT_EQ(patcher.Wait(20000), 1);
    ASSERT_TRUE(test::WaitFor([&] { return !ReadAll(home + "/started").empty(); }, 10000));
    EXPECT_EQ(ReadAll(home + "/started"), "started\n");
    EXPECT_EQ(ReadAll(home + "/data/blob.bin").size(), size_t{4} << 20);
    EXPECT_EQ(ReadAll(home + "/velodar.dat"), "the user's database");
    EXPECT_EQ(InstalledVersion(), 5u);
    EXPECT_EQ(PatchFiles(), std::vector<std::string>{});
}

} // namespace
