// The illegal-share scan over real folders, a real bad-word list and the
// shared folders of a real "velodar.dat": what it finds, what it never
// follows, that the window stays responsive while it walks, and that
// closing (the close box or "닫기") ends the walk before the window goes.

#include "ui/servers/IllegalShareDlg.h"

#include <QApplication>
#include <QImage>
#include <QStandardItem>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "ServersTestSupport.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/PlainText.h"
#include "controls/skin/ResourceImages.h"
#include "engine/badword/BadWordDB.h"
#include "engine/core/EngineTiming.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "support/qt/LiveCore.h"
#include "ui/settings/DatabaseSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareTexts.h"

#include <QLabel>

using namespace velodar;
namespace fs = std::filesystem;

namespace {

using test::Spin;

void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class IllegalShareDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const fs::path source = fs::path(VELODAR_SOURCE_DIR);
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        ASSERT_TRUE(CreateAppDatabaseFile(home->Str() + "/" + kAppDatabaseFile));
        ASSERT_EQ(g_AppDatabase.Open(home->Str() + "/" + kAppDatabaseFile), 1);
        const std::string words = home->Str() + "/badword.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(words.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE badword(oneword TEXT, req TEXT);"
                               "INSERT INTO badword VALUES('bad','X');"
                               "INSERT INTO badword VALUES('야한','음란물');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        badWords = std::make_unique<CBadWordDB>(words);
        ASSERT_TRUE(badWords->IsOpen());
        share = fs::path(home->Str()) / "share";
        outside = fs::path(home->Str()) / "outside";
        fs::create_directories(share);
        fs::create_directories(outside);
    }
    void TearDown() override {
        g_Timing.Reset();
        g_AppDatabase.Close();
        badWords.reset();
        CResourceImages::SetFolder(QString());
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    void Share(const std::string& name, const fs::path& path) {
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, name, path.string(), ""), 1);
    }
    CIllegalShareDlg* Open() {
        CIllegalShareDlg* dlg = CIllegalShareDlg::OpenNew();
        dlg->SetBadWords(badWords.get());
        return dlg;
    }
    static std::set<std::string> Rows(CIllegalShareDlg& dlg) {
        std::set<std::string> out;
        for (int r = 0; r < dlg.Model().rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < ILLEGAL_COLUMNS; ++c)
                row += (c ? "|" : "") + dlg.Model().index(r, c).data().toString().toStdString();
            out.insert(row);
        }
        return out;
    }

    std::unique_ptr<test::TempDir> home;
    std::unique_ptr<CBadWordDB> badWords;
    fs::path share;
    fs::path outside;
};

} // namespace

TEST_F(IllegalShareDlgTest, FindsTheBadNameAndNeverFollowsALink) {
    Touch(share / "best (bad).avi");
    Touch(share / "good.avi");
    Touch(share / ".hidden" / "야한_BAD-clip.mp4"); // letter case does not count; one row per word
    Touch(outside / "far (bad).avi");
    fs::create_directory_symlink(outside, share / "out");         // a folder outside the share
    fs::create_symlink(outside / "far (bad).avi", share / "l.avi"); // a file outside it
    fs::create_directory_symlink(share, share / ".hidden" / "loop"); // round and round
    fs::create_directories(share / "locked");
    Touch(share / "locked" / "bad.txt");
    fs::permissions(share / "locked", fs::perms::none);
    Share("s", share);
    Share("gone", fs::path(home->Str()) / "missing"); // no longer exists: nothing, no message

    QPointer<CIllegalShareDlg> dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("불법 공유 자료 확인"));
    ASSERT_EQ(dlg->Model().columnCount(), 4);
    EXPECT_EQ(dlg->Model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("파일명"));
    EXPECT_EQ(dlg->Model().headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              Qt::AlignRight);
    dlg->StartButton()->click();
    EXPECT_FALSE(dlg->StartButton()->isEnabled());
    ASSERT_TRUE(Spin([&] { return dlg->StartButton()->isEnabled(); }));
    std::set<std::string> expected = {
        "best (bad).avi|" + share.string() + "|bad|X",
        "야한_BAD-clip.mp4|" + (share / ".hidden").string() + "|야한|음란물",
        "야한_BAD-clip.mp4|" + (share / ".hidden").string() + "|bad|X",
    };
    // Where the walker may read a folder without its rights (as root), it
    // is listed like any other.
    if (::access((share / "locked").c_str(), R_OK) == 0)
        expected.insert("bad.txt|" + (share / "locked").string() + "|bad|X");
    EXPECT_EQ(Rows(*dlg), expected);
    // Again: the rows are replaced, not added.
    dlg->StartButton()->click();
    ASSERT_TRUE(Spin([&] { return dlg->StartButton()->isEnabled() && !dlg->Scan().Running(); }));
    EXPECT_EQ(Rows(*dlg), expected);
    fs::permissions(share / "locked", fs::perms::owner_all);
    dlg->close();
    EXPECT_TRUE(Spin([&] { return dlg.isNull(); }));
}

TEST_F(IllegalShareDlgTest, TheWindowStaysResponsiveWhileItWalks) {
    for (int i = 0; i < 20; ++i)
        Touch(share / ("f" + std::to_string(i) + " (bad).avi"));
    Share("s", share);
    QPointer<CIllegalShareDlg> dlg = Open();
    std::atomic<bool> fired{false};
    std::atomic<bool> sawFired{false};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
    // The walk waits on its first file until a timer of the window thread
    // has fired: only a walk off that thread can see it.
    dlg->Scan().onFile = [&](const std::string&) {
        if (sawFired.load())
            return;
        for (int i = 0; i < 500 && !fired.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawFired = fired.load();
    };
    timer.start(5);
    dlg->StartScan();
    ASSERT_TRUE(Spin([&] { return dlg->StartButton()->isEnabled(); }));
    EXPECT_TRUE(sawFired.load());
    EXPECT_EQ(dlg->Model().rowCount(), 20);
    // 20 matches of one walk come in fewer posts than matches.
    EXPECT_GE(dlg->Batches(), 1);
    EXPECT_LT(dlg->Batches(), 20);
    dlg->close();
    EXPECT_TRUE(Spin([&] { return dlg.isNull(); }));
}

TEST_F(IllegalShareDlgTest, ClosingMidScanEndsTheWorkerFirst) {
    for (int i = 0; i < 200; ++i)
        Touch(share / ("f" + std::to_string(i) + ".bad"));
    Share("s", share);
    for (bool closeButton : {false, true}) {
        QPointer<CIllegalShareDlg> dlg = Open();
        std::atomic<int> files{0};
        CIllegalShareScan* scan = &dlg->Scan();
        // The first file waits until the close has asked the walk to stop.
        dlg->Scan().onFile = [&files, scan](const std::string&) {
            if (files++ == 0)
                for (int i = 0; i < 500 && !scan->Cancelled(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        dlg->StartScan();
        ASSERT_TRUE(Spin([&] { return files.load() == 1; }));
        if (closeButton)
            dlg->CloseButton()->click();
        else
            dlg->close();
        // The close returned after the worker ended: it saw one file.
        EXPECT_EQ(files.load(), 1);
        EXPECT_TRUE(Spin([&] { return dlg.isNull(); })) << closeButton;
        QApplication::processEvents();
        EXPECT_EQ(files.load(), 1);
    }
}

TEST_F(IllegalShareDlgTest, EachOpeningIsAWindowOfItsOwnAndNoListFindsNothing) {
    Touch(share / "best (bad).avi");
    Share("s", share);
    QPointer<CIllegalShareDlg> first = CIllegalShareDlg::OpenNew();
    QPointer<CIllegalShareDlg> second = CIllegalShareDlg::OpenNew();
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // The program's own list is not open in this test: no rows.
    first->SetBadWords(nullptr);
    CBadWordDB* saved = g_pBadWordDB;
    g_pBadWordDB = nullptr;
    first->StartScan();
    EXPECT_TRUE(Spin([&] { return first->StartButton()->isEnabled(); }));
    EXPECT_EQ(first->Model().rowCount(), 0);
    g_pBadWordDB = saved;
    second->SetBadWords(badWords.get());
    second->StartScan();
    EXPECT_TRUE(Spin([&] { return second->StartButton()->isEnabled(); }));
    EXPECT_EQ(second->Model().rowCount(), 1);
    const QImage shot = second->grab().toImage();
    EXPECT_TRUE(shot.save(test::ShotPath(QStringLiteral("illegal-share-scan"))));
    first->close();
    second->close();
    EXPECT_TRUE(Spin([&] { return first.isNull() && second.isNull(); }));
}

namespace {

// The list as painted, in the window's own size.
QImage ListPicture(CIllegalShareDlg& dlg) {
    QApplication::processEvents();
    return dlg.List()->viewport()->grab().toImage();
}

} // namespace

// Names with direction and control characters read by the one rule of
// every window: the list paints each such character as a mark where it
// stands (an override never turns the name around, a BEL or an ESC is
// seen), while the rows keep the names as the folder has them.
TEST_F(IllegalShareDlgTest, NamesWithDirectionAndControlCharactersShowMarksAndKeepTheirIdentity) {
    const std::string names[] = {"\u202Ertl(bad).txt", "bell\a(bad).txt", "esc\x1b[31m(bad).txt",
                                 "\u2067iso\u2069(bad).txt"};
    for (const std::string& name : names)
        Touch(share / name);
    Share("s", share);
    QPointer<CIllegalShareDlg> dlg = Open();
    dlg->resize(700, 300);
    dlg->StartButton()->click();
    ASSERT_TRUE(Spin([&] { return dlg->StartButton()->isEnabled() && !dlg->Scan().Running(); }));
    ASSERT_EQ(dlg->Model().rowCount(), 4);
    std::set<std::string> kept;
    for (int r = 0; r < dlg->Model().rowCount(); ++r)
        kept.insert(dlg->Model().item(r, ILLEGAL_COL_NAME)->text().toStdString());
    EXPECT_EQ(kept, std::set<std::string>(std::begin(names), std::end(names)));

    // The same list with the marks written into its rows looks the same.
    const QImage shown = ListPicture(*dlg);
    for (int r = 0; r < dlg->Model().rowCount(); ++r) {
        QStandardItem* item = dlg->Model().item(r, ILLEGAL_COL_NAME);
        item->setText(ShownText(item->text()));
        EXPECT_TRUE(item->text().contains(QChar(QChar::ReplacementCharacter))) << r;
    }
    EXPECT_EQ(ListPicture(*dlg), shown) << "a name is painted otherwise than with marks";
    dlg->close();
    EXPECT_TRUE(Spin([&] { return dlg.isNull(); }));
}

// Two scans at once, as two clicks of the settings' button make them: each
// walks on its own worker; "닫기" of one ends that walk alone, and the other
// walks on to the end and lists every file. The program's exit ends every
// walk that still runs and waits for each.
TEST_F(IllegalShareDlgTest, TwoScansRunAtOnceAndEachCloseEndsOnlyItsOwn) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        Touch(share / ("f" + std::to_string(i) + " bad.avi"));
    Share("s", share);
    QPointer<CIllegalShareDlg> first = Open();
    QPointer<CIllegalShareDlg> second = Open();
    std::atomic<int> firstFiles{0};
    std::atomic<int> secondFiles{0};
    std::atomic<bool> firstGone{false};
    CIllegalShareScan* firstScan = &first->Scan();
    // The first walk holds at its first file until it is asked to stop; the
    // second holds at its first until the first window has gone.
    first->Scan().onFile = [&firstFiles, firstScan](const std::string&) {
        ++firstFiles;
        for (int i = 0; i < 1000 && !firstScan->Cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    second->Scan().onFile = [&secondFiles, &firstGone](const std::string&) {
        if (secondFiles++ == 0)
            for (int i = 0; i < 1000 && !firstGone.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    first->StartScan();
    second->StartScan();
    ASSERT_TRUE(Spin([&] { return firstFiles.load() == 1 && secondFiles.load() == 1; }));
    EXPECT_TRUE(first->Scan().Running());
    EXPECT_TRUE(second->Scan().Running());

    first->CloseButton()->click();
    EXPECT_TRUE(Spin([&] { return first.isNull(); }));
    EXPECT_EQ(firstFiles.load(), 1);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->Scan().Running()) << "closing one window ended the other's walk";
    EXPECT_FALSE(second->StartButton()->isEnabled());
    firstGone = true;
    ASSERT_TRUE(Spin([&] { return second->StartButton()->isEnabled(); }));
    EXPECT_EQ(secondFiles.load(), kFiles);
    EXPECT_EQ(second->Model().rowCount(), kFiles);

    // Two walks again, both held until asked to stop: the exit's end of all
    // scans stops and waits for both, and leaves the windows as they are.
    QPointer<CIllegalShareDlg> third = Open();
    std::atomic<int> held{0};
    for (CIllegalShareDlg* dlg : {second.data(), third.data()}) {
        CIllegalShareScan* scan = &dlg->Scan();
        dlg->Scan().onFile = [&held, scan](const std::string&) {
            ++held;
            for (int i = 0; i < 1000 && !scan->Cancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        dlg->StartScan();
    }
    ASSERT_TRUE(Spin([&] { return held.load() == 2; }));
    CIllegalShareDlg::EndAllScans();
    EXPECT_FALSE(second->Scan().Running());
    EXPECT_FALSE(third->Scan().Running());
    EXPECT_EQ(held.load(), 2);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(third->isVisible());
    second->close();
    third->close();
    EXPECT_TRUE(Spin([&] { return second.isNull() && third.isNull(); }));
}

// The shared folders read while another connection holds "velodar.dat"
// with an exclusive transaction, as another process would: "검색 시작"
// returns at once, the window says it waits and answers; the walk starts
// when the hold ends; "닫기" ends the window at once mid-wait and nothing
// is walked; a hold longer than the database's wait is the database
// failure, and no walk of no folders says "nothing found".
TEST_F(IllegalShareDlgTest, AHeldDatabaseIsWaitedForOffTheWindowThreadAndTheWalkStartsWhenItIsLetGo) {
    Touch(share / "best (bad).avi");
    Share("s", share);
    std::vector<std::string> failures;
    QPointer<CIllegalShareDlg> dlg = Open();
    dlg->SetDatabaseFailure([&](const std::string& text) { failures.push_back(text); });
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);

    const auto start = std::chrono::steady_clock::now();
    dlg->StartButton()->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce)
        << "the window thread waited for the file";
    EXPECT_TRUE(dlg->Reading());
    EXPECT_FALSE(dlg->Scan().Running());
    EXPECT_FALSE(dlg->StartButton()->isEnabled());
    EXPECT_TRUE(dlg->CloseButton()->isEnabled());
    EXPECT_FALSE(dlg->StatusText()->isHidden());
    EXPECT_EQ(dlg->StatusText()->text().toStdString(), kDatabaseHeldScanWaitText);
    // The window thread goes on meanwhile.
    bool delivered = false;
    QMetaObject::invokeMethod(dlg, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(Spin([&] { return delivered; }, 2000));
    EXPECT_TRUE(dlg->Reading());
    EXPECT_TRUE(dlg->grab().toImage().save(test::ShotPath(QStringLiteral("illegal-share-held-waiting"))));

    hold->Release();
    ASSERT_TRUE(Spin([&] { return !dlg->Reading() && dlg->StartButton()->isEnabled() && !dlg->Scan().Running(); },
                     15000));
    EXPECT_TRUE(dlg->StatusText()->isHidden());
    EXPECT_EQ(Rows(*dlg), (std::set<std::string>{"best (bad).avi|" + share.string() + "|bad|X"}));
    EXPECT_TRUE(failures.empty());
    dlg->close();
    EXPECT_TRUE(Spin([&] { return dlg.isNull(); }));
}

TEST_F(IllegalShareDlgTest, ClosedWhileTheReadWaitsTheWindowGoesAtOnceAndWalksNothing) {
    Touch(share / "best (bad).avi");
    Share("s", share);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    for (bool closeButton : {true, false}) {
        SCOPED_TRACE(closeButton);
        std::vector<std::string> failures;
        std::atomic<int> files{0};
        QPointer<CIllegalShareDlg> dlg = Open();
        dlg->SetDatabaseFailure([&](const std::string& text) { failures.push_back(text); });
        dlg->Scan().onFile = [&files](const std::string&) { ++files; };
        dlg->StartScan();
        ASSERT_TRUE(dlg->Reading());
        const auto start = std::chrono::steady_clock::now();
        if (closeButton)
            dlg->CloseButton()->click();
        else
            dlg->close();
        ASSERT_TRUE(Spin([&] { return dlg.isNull(); }, 4000)) << "the window waited for the read";
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
        QApplication::processEvents();
        EXPECT_EQ(files.load(), 0);
        EXPECT_TRUE(failures.empty());
    }
    // Let go now, nothing comes to the windows that went.
    hold->Release();
    QApplication::processEvents();
}

// A hold past the wait is a busy file, not a broken one: nothing is
// walked, the window says why, and "검색 시작" once the file is free walks.
TEST_F(IllegalShareDlgTest, AHoldThatOutlastsTheWaitWalksNothingAndSaysWhy) {
    Touch(share / "best (bad).avi");
    Share("s", share);
    g_Timing.databaseStepBoundMs = 1500;
    std::vector<std::string> failures;
    std::atomic<int> files{0};
    QPointer<CIllegalShareDlg> dlg = Open();
    dlg->SetDatabaseFailure([&](const std::string& text) { failures.push_back(text); });
    dlg->Scan().onFile = [&files](const std::string&) { ++files; };
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    dlg->StartScan();
    EXPECT_FALSE(dlg->StatusText()->isHidden()) << "the wait is not said";
    ASSERT_TRUE(Spin([&] { return !dlg->Reading(); }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
        << "the read gave up before the wait";
    EXPECT_TRUE(failures.empty()) << "a busy file was taken for a broken one";
    EXPECT_FALSE(dlg->Scan().Running());
    EXPECT_FALSE(dlg->StatusText()->isHidden());
    EXPECT_EQ(dlg->StatusText()->text(), QString::fromUtf8(kDatabaseHeldScanText));
    EXPECT_TRUE(dlg->StartButton()->isEnabled());
    EXPECT_EQ(dlg->Model().rowCount(), 0);
    EXPECT_EQ(files.load(), 0);

    hold->Release();
    dlg->StartButton()->click();
    ASSERT_TRUE(Spin([&] { return !dlg->Reading() && !dlg->Scan().Running() && dlg->StartButton()->isEnabled(); }));
    EXPECT_EQ(dlg->Model().rowCount(), 1);
    EXPECT_TRUE(dlg->StatusText()->isHidden());
    EXPECT_TRUE(failures.empty());
    dlg->close();
    EXPECT_TRUE(Spin([&] { return dlg.isNull(); }));
}
