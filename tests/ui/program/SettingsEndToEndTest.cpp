// The settings under Xvfb with the real program: opened from its button,
// every page pictured, the description changed and kept by OK, a share
// added through the folder dialog and the desktop's folder picker, the
// rights dialog pictured; after a restart the description comes back, the
// login carries it and a node browses the new share.

#include <signal.h>

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// The box around the pixels of a button face of one colour family, the
// leftmost or the rightmost one; nothing when there is none.
struct CFace {
    int x = 0;
    int y = 0;
};

std::optional<CFace> FindFace(const QImage& image, bool (*match)(QRgb), bool rightmost) {
    // The first run of eight matching pixels, two rows high, from the chosen
    // side; a face is found at its top edge.
    auto runAt = [&](int x, int y) {
        for (int k = 0; k < 8; ++k)
            if (!match(image.pixel(x + k, y)) || !match(image.pixel(x + k, y + 1)))
                return false;
        return true;
    };
    std::optional<CFace> found;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int i = 0; i + 8 < image.width(); ++i) {
            const int x = rightmost ? image.width() - 9 - i : i;
            if (!runAt(x, y))
                continue;
            const CFace face{rightmost ? x - 12 : x + 20, y + 6};
            if (!found || (rightmost ? face.x > found->x + 40 : face.x < found->x - 40))
                found = face;
            break;
        }
    return found;
}

bool OkBlue(QRgb c) { return qRed(c) < 80 && qGreen(c) >= 70 && qGreen(c) <= 125 && qBlue(c) >= 130 && qBlue(c) <= 185; }
bool AddGreen(QRgb c) { return qRed(c) < 90 && qGreen(c) >= 100 && qGreen(c) <= 150 && qBlue(c) < 100 && qGreen(c) > qRed(c) + 30; }

bool CancelGrey(QRgb c) {
    return qRed(c) >= 85 && qRed(c) <= 140 && qBlue(c) >= qRed(c) + 20 && qBlue(c) <= 170;
}

class SettingsEndToEndTest : public ProgramFixture {
protected:
    // The program with a private home and configuration folder (the folder
    // picker's start, the autostart entry).
    bool Start(CChild& child) {
        auto env = Env();
        env["HOME"] = dir.Str() + "/userhome";
        env["XDG_CONFIG_HOME"] = dir.Str() + "/config";
        fs::create_directories(env["HOME"]);
        return child.Start({BinDir() + "/velodar"}, env, dir.Str() + "/velodar.out");
    }
    // The first row of the folder picker's list as the program reports it
    // (its columns joined by "|"), empty until the picker lists a folder.
    std::string PickerFirstRow() {
        std::istringstream in(ReadAll(report));
        bool picker = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("list ", 0) == 0)
                picker = line.rfind("list 경로를 선택해 주십시오.|treeView|", 0) == 0;
            else if (picker && line.rfind("first ", 0) == 0)
                return line.substr(6);
        }
        return {};
    }
    std::string report;
    bool ClickFace(const std::string& window, const QImage& shot, bool (*match)(QRgb), bool rightmost) {
        const auto face = FindFace(shot, match, rightmost);
        if (!face)
            return false;
        Click(window, face->x, face->y);
        return true;
    }
};

} // namespace

TEST_F(SettingsEndToEndTest, SettingsSavedThroughTheDialogComeBackAfterARestartAndANewShareIsBrowsed) {
    report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    const std::string movies = dir.Str() + "/movies";
    fs::create_directories(movies);
    std::ofstream(movies + "/clip.avi") << "twelve bytes";
    CChild program;
    ASSERT_TRUE(Start(program));
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << ReadAll(dir.Str() + "/velodar.out");
    ASSERT_TRUE(test::WaitFor([&] { return !WindowId().empty(); }, 15000));

    std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings button opened no dialog";
    // The description has the focus: replace it.
    Key(settings, "ctrl+a");
    TypeText(settings, "e2e server");
    EXPECT_TRUE(Varied(Shot(settings, "settings-essential.png")));

    // The folder dialog from the essential page's add button.
    ASSERT_TRUE(ClickFace(settings, Shot(settings, "settings-essential.png"), AddGreen, false));
    const std::string folder = WaitWindow("^공유 폴더 설정$");
    ASSERT_FALSE(folder.empty()) << "no folder dialog";
    TypeText(folder, "movies");
    fs::create_directories(dir.Str() + "/userhome/음악");
    Key(folder, "Tab space");
    const std::string picker = WaitWindow("경로를 선택해 주십시오");
    ASSERT_FALSE(picker.empty()) << "no folder picker";
    // It speaks Korean: a folder's kind and time in Korean words and digits
    // (the picker starts in the home folder, which holds one).
    std::string firstRow;
    EXPECT_TRUE(test::WaitFor([&] { return !(firstRow = PickerFirstRow()).empty(); }, 10000)) << ReadAll(report);
    EXPECT_TRUE(std::regex_search(firstRow, std::regex("^음악\\|\\|폴더\\|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")))
        << firstRow;
    Shot(picker, "share-folder-picker.png");
    Key(picker, "ctrl+a");
    TypeText(picker, movies);
    // Return takes the typed folder. While the completer's list is open, a
    // Return may only close the list: it is pressed again then, as a person
    // would, while the picker is still there and has the keyboard.
    for (int press = 0; press < 3; ++press) {
        if (FindWindow("경로를 선택해 주십시오").empty() || !TakeKeyboard(picker))
            break;
        Key(picker, "Return");
        if (test::WaitFor([&] { return FindWindow("경로를 선택해 주십시오").empty(); }, 3000))
            break;
    }
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("경로를 선택해 주십시오").empty(); }, 5000));
    const QImage folderShot = Shot(folder, "share-folder-dialog.png");
    EXPECT_TRUE(Varied(folderShot));
    ASSERT_TRUE(ClickFace(folder, folderShot, AddGreen, false));
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("^공유 폴더 설정$").empty(); }, 5000))
        << "the folder dialog stayed open";

    // The rights dialog of the new (current) folder, pictured and cancelled.
    // A window just found may not be drawn yet (the shot of it is empty):
    // each is looked for again until its picture shows what is asked.
    QImage withShare;
    ASSERT_TRUE(test::WaitFor([&] {
        settings = FindWindow("^환경 설정$");
        return !settings.empty() &&
               FindFace(withShare = Shot(settings, "settings-essential.png"), AddGreen, true).has_value();
    }, 10000)) << "no rights button to press; shot null " << withShare.isNull() << "; "
               << Shell("DISPLAY=" + display + " xdotool search --name '환경 설정|공유 폴더|경로를' 2>/dev/null")
               << Shell("DISPLAY=" + display + " xwininfo -root -tree | grep -E '환경|공유|경로|벨로다'");
    ASSERT_TRUE(ClickFace(settings, withShare, AddGreen, true));
    std::string rights;
    QImage rightsShot;
    EXPECT_TRUE(test::WaitFor([&] {
        rights = FindWindow("^권한 설정$");
        return !rights.empty() && Varied(rightsShot = Shot(rights, "folder-rights-dialog.png"));
    }, 10000)) << "no rights dialog drawn";
    ASSERT_FALSE(rights.empty()) << "no rights dialog";
    ASSERT_TRUE(ClickFace(rights, rightsShot, CancelGrey, true));
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("^권한 설정$").empty(); }, 5000));
    ASSERT_FALSE(FindWindow("^환경 설정$").empty()) << "the settings closed with the rights dialog";

    // The other three pages, one after the other.
    const char* const pages[] = {"settings-connection.png", "settings-transfer.png", "settings-notice.png"};
    for (const char* page : pages) {
        Key(settings, "ctrl+Tab");
        // A page may give the dialog a window of another kind (the toolkit
        // makes its native window anew): it is looked for again.
        EXPECT_TRUE(test::WaitFor([&] {
            settings = FindWindow("^환경 설정$");
            return !settings.empty() && Varied(Shot(settings, page));
        }, 10000)) << page;
    }
    QImage last;
    ASSERT_TRUE(test::WaitFor([&] {
        settings = FindWindow("^환경 설정$");
        return !settings.empty() && FindFace(last = Shot(settings, "settings-notice.png"), OkBlue, false).has_value();
    }, 10000));
    ASSERT_TRUE(ClickFace(settings, last, OkBlue, false));
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("^환경 설정$").empty(); }, 5000)) << "OK left the dialog open";

    // A restart: the login carries the description, the dialog shows it.
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(20000), 1);
    ASSERT_TRUE(test::WaitFor([&] { return !service.List().IsOnline("alice"); }, 10000));
    CChild again;
    ASSERT_TRUE(Start(again));
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000));
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->title, "e2e server");
    ASSERT_TRUE(test::WaitFor([&] { return !WindowId().empty(); }, 15000));
    settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    EXPECT_TRUE(test::WaitFor([&] {
        settings = FindWindow("^환경 설정$");
        return !settings.empty() && Varied(Shot(settings, "settings-reloaded.png"));
    }, 10000));
    Key(settings, "Escape");

    // A node browses the share the dialogs added.
    nodetest::NodeProcess bob;
    ASSERT_TRUE(StartBob(bob, dir.Str() + "/bob"));
    size_t from = bob.LineCount();
    ASSERT_EQ(bob.Command("browse alice").rfind("ok browse alice", 0), 0u);
    EXPECT_FALSE(bob.WaitFor("event browse share movies 3", 8000, from).empty());
    from = bob.LineCount();
    ASSERT_EQ(bob.Command("ls \\movies").rfind("ok", 0), 0u);
    EXPECT_FALSE(bob.WaitFor("event browse entry 3 12 clip.avi", 8000, from).empty());
    bob.Quit();
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(20000), 1);
}
