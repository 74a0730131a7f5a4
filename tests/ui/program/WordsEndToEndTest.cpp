// The program's own words, in the real programs under a window manager
// (openbox) at 800x600: the search page's buttons show their Korean
// pictures, the patcher's box names its button "확인", a short box shows its
// whole caption in the window manager's title bar (read back as the window
// manager has it, and as it draws it beside the main window's same
// caption), the illegal-share scan lists names with direction and control
// characters, and a start without XDG_RUNTIME_DIR leaves the terminal
// quiet.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "support/HttpTestServer.h"
#include "support/WaitFor.h"
#include "ui/instance/InstancePlace.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppCaption = "벨로다 2.01 (Build 501)";
// Page 2's button in the header, and the page's words edit.
constexpr int kSearchPageX = 291, kSearchPageY = 34;
constexpr int kWordsX = 160, kWordsY = 74 + 13;
// The transfer page's "수동갱신" in the settings dialog.
constexpr int kRefreshX = 650, kRefreshY = 463;

std::string SourceDir() { return fs::path(VELODAR_SOURCE_DIR).lexically_normal().string(); }

// Where `picture` stands in `shot` pixel for pixel; (-1, -1) when nowhere.
QPoint Find(const QImage& shotIn, const QImage& pictureIn) {
    const QImage shot = shotIn.convertToFormat(QImage::Format_RGB32);
    const QImage picture = pictureIn.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y + picture.height() <= shot.height(); ++y)
        for (int x = 0; x + picture.width() <= shot.width(); ++x) {
            bool same = true;
            for (int py = 0; py < picture.height() && same; ++py) {
                const auto* a = reinterpret_cast<const QRgb*>(shot.constScanLine(y + py)) + x;
                const auto* b = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
                for (int px = 0; px < picture.width(); ++px)
                    if (a[px] != b[px]) {
                        same = false;
                        break;
                    }
            }
            if (same)
                return {x, y};
        }
    return {-1, -1};
}

// Dark pixels (text on a light button) as 1.
std::vector<std::vector<char>> Ink(const QImage& image) {
    std::vector<std::vector<char>> ink(static_cast<size_t>(image.height()),
                                       std::vector<char>(static_cast<size_t>(image.width()), 0));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink[static_cast<size_t>(y)][static_cast<size_t>(x)] = qGray(image.pixel(x, y)) < 110;
    return ink;
}

// How well a word drawn in the toolkit's font stands somewhere in the
// picture: the best share of ink the two have in common (1: the same).
double WordScore(const QImage& picture, const QString& word) {
    const QFont font = QGuiApplication::font();
    const QFontMetrics fm(font);
    QImage drawn(fm.horizontalAdvance(word) + 4, fm.height() + 4, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter p(&drawn);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(2, 2 + fm.ascent(), word);
    }
    const auto want = Ink(drawn);
    const auto have = Ink(picture);
    double best = 0;
    for (int y = 0; y + drawn.height() <= picture.height(); ++y)
        for (int x = 0; x + drawn.width() <= picture.width(); ++x) {
            int both = 0, either = 0;
            for (int wy = 0; wy < drawn.height(); ++wy)
                for (int wx = 0; wx < drawn.width(); ++wx) {
                    const bool a = want[static_cast<size_t>(wy)][static_cast<size_t>(wx)];
                    const bool b = have[static_cast<size_t>(y + wy)][static_cast<size_t>(x + wx)];
                    both += a && b;
                    either += a || b;
                }
            if (either > 0)
                best = std::max(best, double(both) / either);
        }
    return best;
}

class WordsEndToEndTest : public ProgramFixture {
protected:
    // A text property of a window as the window manager reads it.
    std::string Property(const std::string& id, const char* name) {
        const std::string text = Shell("DISPLAY=" + display + " xprop -id " + id + " " + name + " 2>/dev/null");
        const auto open = text.find(" = \"");
        const auto close = text.rfind('"');
        if (open == std::string::npos || close == std::string::npos || close < open + 4)
            return {};
        return text.substr(open + 4, close - open - 4);
    }

    struct CFrame {
        QImage picture; // the window with the window manager's frame
        int left = 0, right = 0, top = 0, bottom = 0;
        int width = 0; // the window's own width
    };
    // The window in its frame, as a person sees it on the screen.
    CFrame Framed(const std::string& id, const std::string& name) {
        Shot(id, name); // makes the application that grabs
        CFrame frame;
        int x = 0, y = 0, height = 0;
        std::istringstream info(Shell("DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null"));
        for (std::string line; std::getline(info, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const int v = std::atoi(line.c_str() + colon + 1);
            if (line.find("Absolute upper-left X") != std::string::npos)
                x = v;
            else if (line.find("Absolute upper-left Y") != std::string::npos)
                y = v;
            else if (line.find("  Width") != std::string::npos)
                frame.width = v;
            else if (line.find("  Height") != std::string::npos)
                height = v;
        }
        const std::string extents = Shell("DISPLAY=" + display + " xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null");
        if (const auto eq = extents.find('='); eq != std::string::npos)
            std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &frame.left, &frame.right, &frame.top,
                        &frame.bottom);
        frame.picture = QGuiApplication::primaryScreen()
                            ->grabWindow(0, x - frame.left, y - frame.top, frame.width + frame.left + frame.right,
                                         height + frame.top + frame.bottom)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
        const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
        frame.picture.save(QString::fromStdString((shots / ("framed-" + name)).string()));
        return frame;
    }

    // The columns of a title bar that carry the caption's text: those that
    // differ from an empty column of an active bar, between the window's
    // icon and the title buttons. [first, last], or {-1, -1}.
    static std::pair<int, int> TitleText(const CFrame& frame, const QImage& emptyColumn) {
        int first = -1, last = -1;
        const int bar = std::min(frame.top, emptyColumn.height());
        for (int x = kIconRoom; x < frame.picture.width() - kButtonsRoom; ++x) {
            bool differs = false;
            for (int y = 3; y < bar - 3 && !differs; ++y)
                differs = Distance(frame.picture.pixel(x, y), emptyColumn.pixel(0, y)) > 60;
            if (differs) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return {first, last};
    }
    static int Distance(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
    // The window's icon at the left of a title bar, the three buttons
    // (iconify, maximise, close) at its right.
    static constexpr int kIconRoom = 24;
    static constexpr int kButtonsRoom = 3 * 18 + 8;

    std::string OtherWindowNamed(const std::string& pattern, const std::string& besides) {
        for (const std::string& w : Windows(pattern))
            if (w != besides)
                return w;
        return {};
    }
};

} // namespace

// Page 2's buttons are the Korean pictures: each picture of the page stands
// on the screen pixel for pixel, "검색", "다운로드", "접속하기", "목록 삭제".
TEST_F(WordsEndToEndTest, TheSearchPagesButtonsShowTheirKoreanPictures) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    Click(main, kSearchPageX, kSearchPageY);
    const std::string images = SourceDir() + "/res/images/";
    const struct {
        const char* file;
        const char* word;
    } buttons[] = {{"bitmap266.png", "검색"}, {"bitmap280.png", "다운로드"}, {"bitmap272.png", "접속하기"},
                   {"bitmap276.png", "목록 삭제"}};
    QImage shot;
    bool all = test::WaitFor([&] {
        shot = Shot(main, "words-search-page.png");
        for (const auto& b : buttons)
            if (Find(shot, QImage(QString::fromStdString(images + b.file))).x() < 0)
                return false;
        return true;
    }, 15000);
    for (const auto& b : buttons) {
        const QImage picture(QString::fromStdString(images + b.file));
        ASSERT_FALSE(picture.isNull()) << b.file;
        EXPECT_GE(Find(shot, picture).x(), 0) << "no \"" << b.word << "\" button (" << b.file << ") on the page";
    }
    EXPECT_TRUE(all);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// A short box (the settings' "수동갱신": "목록의 갱신합니다.") shows its
// whole caption: the window manager has exactly the caption, and the
// caption's text in its title bar is the very text of the main window's
// title bar (the same caption in a bar of 800 pixels), not a shortened
// one, with room beside it for the title buttons.
TEST_F(WordsEndToEndTest, AShortBoxShowsItsWholeCaption) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    // The main window's title bar while it is the active window.
    Click(main, kWordsX, kWordsY);
    Key(main, "Home");
    const CFrame mainFrame = Framed(main, "words-main-active.png");
    ASSERT_GT(mainFrame.top, 8) << "no title bar";
    std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    test::WaitFor([] { return false; }, 800);
    settings = WaitWindow("^환경 설정$");
    Key(settings, "ctrl+Tab");
    Key(settings, "ctrl+Tab");
    test::WaitFor([] { return false; }, 800);
    Shot(settings, "words-settings-transfer.png");
    Click(settings, kRefreshX, kRefreshY);
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] { return !(box = OtherWindowNamed("^벨로다 2\\.01 \\(Build 501\\)$", main)).empty(); },
                              10000))
        << "no box for the refresh";
    test::WaitFor([&] { return Property(box, "_NET_WM_NAME") == kAppCaption; }, 20000);
    EXPECT_EQ(Property(box, "_NET_WM_NAME"), kAppCaption);
    Shell("DISPLAY=" + display + " timeout 5 xdotool windowactivate --sync " + box + " 2>/dev/null");
    test::WaitFor([] { return false; }, 800);
    const CFrame boxFrame = Framed(box, "words-short-box.png");
    ASSERT_EQ(boxFrame.top, mainFrame.top);

    // An empty column of the main window's bar, left of its centred caption.
    const QImage empty = mainFrame.picture.copy(kIconRoom + 40, 0, 1, mainFrame.top);
    const auto [mainFirst, mainLast] = TitleText(mainFrame, empty);
    const auto [boxFirst, boxLast] = TitleText(boxFrame, empty);
    ASSERT_GT(mainFirst, 0);
    ASSERT_GT(boxFirst, 0) << "no caption in the box's title bar";
    const int textWidth = mainLast - mainFirst + 1;
    EXPECT_GT(textWidth, 100) << "the main window's caption was not found in its title bar";
    EXPECT_EQ(boxLast - boxFirst + 1, textWidth) << "the box's caption is drawn shortened";
    // The same pixels: the same words, whole.
    int differing = 0;
    for (int x = 0; x < textWidth && boxFirst + x < boxFrame.picture.width(); ++x)
        for (int y = 0; y < mainFrame.top; ++y)
            differing += Distance(mainFrame.picture.pixel(mainFirst + x, y), boxFrame.picture.pixel(boxFirst + x, y)) > 60;
    EXPECT_LE(differing, textWidth * mainFrame.top / 50) << "the box's title bar reads otherwise than the main window's";
    // And room around it for the icon and the title buttons.
    const int frameWidth = boxFrame.picture.width();
    EXPECT_GE(frameWidth - 1 - boxLast, kButtonsRoom - 8) << "frame " << frameWidth << " caption ends at " << boxLast;
    Key(box, "Return");
    EXPECT_TRUE(test::WaitFor([&] { return OtherWindowNamed("^벨로다 2\\.01 \\(Build 501\\)$", main).empty(); }, 10000));
    EXPECT_TRUE(WmCloseUntilGone("^환경 설정$"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// The scan lists names with an override, a BEL and an ESC in them: their
// rows come (the list's name column needs room for them) and are
// pictured, the override not turning the name around.
TEST_F(WordsEndToEndTest, TheScanListsNamesWithDirectionAndControlCharacters) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/badword.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE badword(oneword TEXT, req TEXT); INSERT INTO badword VALUES('warez','X');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (const char* name : {"\u202Ertl(warez).txt", "bell\a(warez).txt", "esc\x1b(warez).txt"})
        std::ofstream(home + "/share/" + name) << "x";
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    Click(settings, 620, 107);
    std::string scan;
    ASSERT_TRUE(test::WaitFor([&] { return !(scan = FindWindow("불법 공유 자료 확인")).empty(); }, 10000));
    Click(scan, 330, 298);
    // The rows have come when the name column needs room for them.
    const auto nameNeed = [&] {
        std::istringstream in(ReadAll(report));
        bool inScan = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("list ", 0) == 0)
                inScan = line.find("불법 공유 자료 확인") != std::string::npos;
            else if (inScan && line.rfind("col 0|", 0) == 0)
                return std::atoi(line.substr(line.rfind('|') + 1).c_str());
        }
        return 0;
    };
    EXPECT_TRUE(test::WaitFor([&] { return nameNeed() > 40; }, 15000)) << ReadAll(report);
    test::WaitFor([] { return false; }, 800);
    EXPECT_TRUE(ProgramFixture::Varied(Shot(scan, "words-scan-marked-names.png")));
    Click(scan, 412, 298);
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("불법 공유 자료 확인").empty(); }, 10000));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// Started without XDG_RUNTIME_DIR, the program says nothing of the runtime
// folder the toolkit picks for itself (there is no failure to tell).
TEST_F(WordsEndToEndTest, WithoutARuntimeFolderTheTerminalStaysQuiet) {
    PrepareAlice();
    extraEnv["XDG_RUNTIME_DIR"] = "";
    // Without a runtime folder the single-instance lock is the user's own
    // under /tmp, which a copy started by another run of the suite beside
    // this one (or the user's own copy) may hold: this copy would then hand
    // over and end. The run waits until no other copy holds it.
    const std::string lockPath =
        "/tmp/velodar-" + std::to_string(geteuid()) + "/" + std::string(kInstanceName) + ".lock";
    ASSERT_TRUE(test::WaitFor([&] {
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }, 180000)) << "another copy of the program holds " << lockPath;
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    test::WaitFor([] { return false; }, 2000);
    const std::string out = ReadAll(dir.Str() + "/velodar.out");
    EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// The patcher's network error box names its button as the program does,
// "확인", not the toolkit's "OK".
TEST_F(WordsEndToEndTest, ThePatchersBoxNamesItsButtonInKorean) {
    ASSERT_TRUE(StartWindowManager());
    ASSERT_TRUE(fs::exists(BinDir() + "/" + kPatcherExeName));
    const std::string install = dir.Str() + "/install";
    fs::create_directories(install);
    test::HttpTestServer web;
    ASSERT_TRUE(web.Start());
    const auto inInstall = [&](auto f) {
        setenv("VELODAR_HOME", install.c_str(), 1);
        f();
        unsetenv("VELODAR_HOME");
    };
    inInstall([&] {
        RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, web.Url("").c_str());
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", 3);
    });
    // A newer version whose archive is not there.
    web.SetRoute(kUpdateIniWebPath,
                 test::HttpResponse::Of(200, "[MAIN]\nVERSION=5\nUPDATEURL=" + web.Url("/missing/") + "\n"));
    std::ofstream(install + "/" + kMainExeName) << "#!/bin/sh\nexit 0\n";
    ::chmod((install + "/" + kMainExeName).c_str(), 0755);
    std::map<std::string, std::string> env = Env();
    env["VELODAR_HOME"] = install;
    CChild patcher;
    ASSERT_TRUE(patcher.Start({BinDir() + "/" + kPatcherExeName}, env, dir.Str() + "/update.out"));
    const std::string window = WaitWindow("^자동 업데이트$", 20000);
    ASSERT_FALSE(window.empty()) << ReadAll(dir.Str() + "/update.out");
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] { return !(box = OtherWindowNamed("^자동 업데이트$", window)).empty(); }, 30000))
        << "no network error box";
    test::WaitFor([] { return false; }, 800);
    const QImage shot = Shot(box, "words-patcher-box.png");
    Framed(box, "words-patcher-box.png");
    const double korean = WordScore(shot, QStringLiteral("확인"));
    const double english = WordScore(shot, QStringLiteral("OK"));
    EXPECT_GT(korean, 0.6) << "no \"확인\" on the box (" << korean << ", OK " << english << ")";
    EXPECT_GT(korean, english + 0.1) << "확인 " << korean << ", OK " << english;
    Key(box, "Return");
    EXPECT_EQ(patcher.Wait(20000), 1);
    web.Stop();
}

// The upload's picker in the real program, opened from page 3 in bob's
// share: its columns are titled in Korean, each but the name as wide as
// what it shows, with the name the widest, and nothing scrolls sideways at
// the size it opens.
TEST_F(WordsEndToEndTest, TheUploadPickerReadsWholeInKorean) {
    ASSERT_TRUE(StartWindowManager());
    nodetest::NodeProcess bob;
    ASSERT_TRUE(StartBob(bob, dir.Str() + "/bob"));
    ASSERT_EQ(bob.Command("right set s [all] 15").rfind("ok", 0), 0u);
    PrepareAlice();
    std::ofstream(home + "/보낼 노래 모음 (live) 2026.mp3") << std::string(5 * 1024 * 1024, 'x');
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));
    constexpr int kPageTop = 74;
    Click(main, 338 + 34, 5 + 29);
    Click(main, 42 + 50, kPageTop + 13);
    TypeText(main, "bob");
    Click(main, 146 + 32, kPageTop + 13);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다"); }, 10000));
    test::WaitFor([] { return false; }, 1000);
    // Into the share "s", the root's only row; then "업로드".
    Shell("DISPLAY=" + display + " xdotool mousemove --window " + main + " " + std::to_string(216 + 3 + 60) + " " +
          std::to_string(kPageTop + 52 + 24 + 8) + " click --repeat 2 --delay 80 1 2>/dev/null");
    test::WaitFor([] { return false; }, 1000);
    Click(main, 5 + 34, kPageTop + 26 + 13);
    std::string picker;
    ASSERT_TRUE(test::WaitFor([&] { return !(picker = FindWindow("업로드할 파일을 선택해 주세요")).empty(); }, 10000))
        << "the picker did not open\n" << LogText(home + "/Log");
    struct CColumn {
        std::string title;
        int width = 0, need = 0;
    };
    std::vector<CColumn> columns;
    int sideways = -1;
    const auto read = [&] {
        columns.clear();
        sideways = -1;
        std::istringstream in(ReadAll(report));
        bool inPicker = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("list ", 0) == 0) {
                inPicker = line.find("업로드할 파일을 선택해 주세요|treeView|") != std::string::npos;
                if (inPicker)
                    sideways = std::atoi(line.substr(line.rfind('|') + 1).c_str());
            } else if (inPicker && line.rfind("col ", 0) == 0) {
                std::vector<std::string> f;
                std::istringstream cells(line.substr(4));
                for (std::string cell; std::getline(cells, cell, '|');)
                    f.push_back(cell);
                if (f.size() == 5)
                    columns.push_back({f[1], std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
            }
        }
        return columns.size() == 4 && columns[1].need > 0;
    };
    EXPECT_TRUE(test::WaitFor(read, 10000)) << ReadAll(report);
    test::WaitFor([] { return false; }, 500);
    read();
    Shot(picker, "words-upload-picker.png");
    ASSERT_EQ(columns.size(), 4u) << ReadAll(report);
    EXPECT_EQ(columns[0].title, "이름");
    EXPECT_EQ(columns[1].title, "크기");
    EXPECT_EQ(columns[2].title, "형식");
    EXPECT_EQ(sideways, 0) << "the picker scrolls sideways";
    for (int c = 1; c < 4; ++c)
        EXPECT_GE(columns[static_cast<size_t>(c)].width, columns[static_cast<size_t>(c)].need)
            << columns[static_cast<size_t>(c)].title << " is cut";
    EXPECT_GE(columns[0].width, columns[3].width);
    Key(picker, "Escape");
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("업로드할 파일을 선택해 주세요").empty(); }, 10000));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}
