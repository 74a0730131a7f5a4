// The completed-transfers dialog over a real "completelist.db": the rows as
// stored, emptying the log, a failed delete that must not look like
// success, and a file another connection holds: waited for off the window
// thread, greyed, and past the wait said.

#include "ui/pages/CompleteListDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>

#include "engine/core/EngineTiming.h"
#include "support/HeldDatabaseFile.h"
#include "support/qt/ColumnRoom.h"
#include "support/qt/PumpEvents.h"
#include "support/TempDir.h"

using namespace velodar;

namespace {

// Each test gets a fresh temporary folder holding a real "completelist.db" opened through
// CCompleteListDB. The database gets a fixed clock, so the time column of every added row is known
// in advance.
class CompleteListDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::make_unique<test::TempDir>();
        path = dir->Str() + "/" + CCompleteListDB::kFileName;
        ASSERT_TRUE(db.Open(path));
        // The clock gives tm_year 126 (years since 1900, so 2026), tm_mon 11 (counted from zero,
        // so December), day 16 and hour 9. That is why the first ten characters of the time cell
        // are expected to read "2026-12-16".
        db.SetClock([] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 16;
            t.tm_hour = 9;
            return t;
        });
    }
    void TearDown() override {
        // The held-file test shortens g_Timing.databaseStepBoundMs, so it is reset here for the
        // tests that follow. The database is closed before the temporary folder goes, because its
        // file lives inside that folder.
        g_Timing.Reset();
        db.Close();
        dir.reset();
    }
    // topLevelItem returns null for a row past the end. Callers assert the row count first, so a
    // short list fails the assertion instead of crashing here.
    static QString Cell(const CCompleteListDlg& dlg, int row, int column) {
        return dlg.List()->topLevelItem(row)->text(column);
    }

    std::unique_ptr<test::TempDir> dir;
    std::string path;
    CCompleteListDB db;
};

// Writes the picture to "ui-shots" at the build level, climbing one folder when the executable
// sits in "bin" or "tests". The widget is shown and events are processed before rendering, so the
// layout is settled when it is drawn.
void SavePicture(QWidget& w, const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    w.show();
    QCoreApplication::processEvents();
    QImage image(w.size(), QImage::Format_RGB32);
    w.render(&image);
    EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"))));
}

} // namespace

// A dialog over an empty table still builds its five columns. A clear on no rows leaves the list
// empty and does not fail.
TEST_F(CompleteListDlgTest, AnEmptyTableShowsAnEmptyListAndClearingItStaysEmpty) {
    CCompleteListDlg dlg(nullptr, db);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("전송 완료된 목록"));
    EXPECT_EQ(dlg.List()->columnCount(), 5);
    EXPECT_EQ(dlg.List()->headerItem()->text(0), QStringLiteral("시간"));
    EXPECT_EQ(dlg.List()->headerItem()->text(4), QStringLiteral("크기"));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
}

TEST_F(CompleteListDlgTest, RowsShowAsStoredAndTheClearEmptiesTheTable) {
    // Quotes and HTML-like markup in stored values must show as literal text. Rows appear in the
    // order they were added, so row 0 is the "UP" entry and row 1 is the "DN" entry.
    ASSERT_TRUE(db.Add("UP", "B", "it's \"quoted\".bin", "1234567"));
    ASSERT_TRUE(db.Add("DN", "해달이", "<b>노래</b>.mp3", "42"));
    CCompleteListDlg dlg(nullptr, db);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(dlg, 0, 1), QStringLiteral("UP"));
    EXPECT_EQ(Cell(dlg, 0, 3), QStringLiteral("it's \"quoted\".bin"));
    EXPECT_EQ(Cell(dlg, 0, 4), QStringLiteral("1234567"));
    EXPECT_EQ(Cell(dlg, 1, 2), QStringLiteral("해달이"));
    EXPECT_EQ(Cell(dlg, 1, 3), QStringLiteral("<b>노래</b>.mp3"));
    EXPECT_EQ(Cell(dlg, 1, 0).left(10), QStringLiteral("2026-12-16"));
    SavePicture(dlg, QStringLiteral("completed-transfers"));

    // A clear must empty the database as well as the view, which ReadAll confirms. The close
    // button ends the dialog with result 1, the value QDialog uses for an accepted dialog.
    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(db.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
    dlg.CloseButton()->click();
    EXPECT_EQ(dlg.result(), 1);
}

// A clear while another connection holds the write lock: the rows stay in
// view, greyed, and go once the lock is let go; a clear that could not be
// done never looks like success.
TEST_F(CompleteListDlgTest, AClearWhileTheFileIsHeldKeepsTheRowsUntilItIsDone) {
    // "BEGIN IMMEDIATE" on a second connection takes the write lock, so the dialog's delete cannot
    // finish. The click still returns at once, and only the close button stays usable while the
    // presenter is busy.
    ASSERT_TRUE(db.Add("UP", "B", "a.bin", "1"));
    CCompleteListDlg dlg(nullptr, db);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    dlg.ClearButton()->click();
    EXPECT_TRUE(dlg.Presenter().Busy());
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1) << "the rows are still in the table";
    EXPECT_FALSE(dlg.List()->isEnabled());
    EXPECT_FALSE(dlg.ClearButton()->isEnabled());
    EXPECT_TRUE(dlg.CloseButton()->isEnabled());
    std::vector<CCompleteRecord> rows;
    // ROLLBACK lets the lock go. The pump then waits until the presenter finishes its delayed
    // clear, and both the view and the table must end up empty.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(test::Pump([&] { return !dlg.Presenter().Busy(); }));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    EXPECT_TRUE(dlg.List()->isEnabled());
    ASSERT_TRUE(db.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
}

// Opened while another process holds the file: at once, greyed, saying
// what it waits for; filled when let go. Held past the wait: said, over a
// list that stays greyed and says it was not read; the next opening reads
// it. A clear held past the wait is said and deletes nothing.
TEST_F(CompleteListDlgTest, AHeldFileIsWaitedForGreyedAndPastTheWaitSaid) {
    // In the first block the hold is let go while the dialog is still waiting. The dialog must be
    // built within kHeldFileAtOnce, start greyed and empty, and show the note, whose first eight
    // characters are checked.
    ASSERT_TRUE(db.Add("UP", "B", "a.bin", "1"));
    auto hold = std::make_unique<test::CHeldDatabaseFile>(path);
    ASSERT_TRUE(hold->ok);
    {
        const auto start = std::chrono::steady_clock::now();
        CCompleteListDlg dlg(nullptr, db);
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
        EXPECT_TRUE(dlg.Presenter().Busy());
        EXPECT_FALSE(dlg.List()->isEnabled());
        EXPECT_FALSE(dlg.ClearButton()->isEnabled());
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        EXPECT_FALSE(dlg.ListNote()->isHidden());
        EXPECT_EQ(dlg.ListNote()->text().left(8), QStringLiteral("다른 프로그램이"));
        hold->Release();
        ASSERT_TRUE(test::Pump([&] { return dlg.Presenter().Read(); }));
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
        EXPECT_TRUE(dlg.List()->isEnabled());
        EXPECT_TRUE(dlg.ListNote()->isHidden());
    }

    // A one-second bound makes the wait end quickly. onHeld is set after construction but before
    // any pump, so the test relies on the held report arriving only once events are processed.
    g_Timing.databaseStepBoundMs = 1000;
    hold = std::make_unique<test::CHeldDatabaseFile>(path);
    ASSERT_TRUE(hold->ok);
    std::vector<std::string> said;
    std::vector<bool> usableAtBox;
    {
        CCompleteListDlg dlg(nullptr, db);
        dlg.Presenter().onHeld = [&](const std::string& text) {
            said.push_back(text);
            // This records whether the list or the clear button was usable at the moment the text
            // was said. The expected {false} means both were still greyed behind the box.
            usableAtBox.push_back(dlg.List()->isEnabled() || dlg.ClearButton()->isEnabled());
        };
        ASSERT_TRUE(test::Pump([&] { return !said.empty(); }));
        EXPECT_EQ(said, std::vector<std::string>{kCompleteListHeldReadText});
        EXPECT_EQ(usableAtBox, std::vector<bool>{false}) << "the unread log was usable behind the box";
        EXPECT_TRUE(dlg.Presenter().Unread());
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        EXPECT_EQ(dlg.ListNote()->text(), QStringLiteral("목록을 읽지 못했습니다. 창을 다시 열어 주세요."));
    }
    // Once the hold is let go, a new dialog reads the row, which shows an unread log is read again
    // at the next opening. Then the file is held again around a clear.
    hold->Release();
    CCompleteListDlg again(nullptr, db);
    ASSERT_TRUE(test::Pump([&] { return again.Presenter().Read(); }));
    ASSERT_EQ(again.List()->topLevelItemCount(), 1);
    said.clear();
    again.Presenter().onHeld = [&](const std::string& text) { said.push_back(text); };
    hold = std::make_unique<test::CHeldDatabaseFile>(path);
    ASSERT_TRUE(hold->ok);
    again.ClearButton()->click();
    ASSERT_TRUE(test::Pump([&] { return !said.empty(); }));
    // A clear held past the wait must give the clear text and keep the row in view. After the hold
    // ends, the database must still hold its one row.
    EXPECT_EQ(said, std::vector<std::string>{kCompleteListHeldClearText});
    EXPECT_EQ(again.List()->topLevelItemCount(), 1);
    hold->Release();
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(db.ReadAll(&rows));
    EXPECT_EQ(rows.size(), 1u) << "a clear held past the wait deleted";
}

// ColumnShortBy must return 0 for every cell of columns 0, 1, 2 and 4 and for all five headers.
// Column 3, the file name, is not checked per cell, and a horizontal scroll maximum of 0 means all
// columns fit.
TEST_F(CompleteListDlgTest, LongValuesShowWholeAndTheHeadersToo) {
    ASSERT_TRUE(db.Add("DN", "가나다라마바사아자차", "노래.mp3", "10737418240"));
    ASSERT_TRUE(db.Add("UP", "b", "a.bin", "10,737,418,240"));
    CCompleteListDlg dlg(nullptr, db);
    dlg.show();
    QCoreApplication::processEvents();
    const QTreeWidget& list = *dlg.List();
    for (int row = 0; row < 2; ++row)
        for (int c : {0, 1, 2, 4})
            EXPECT_EQ(test::ColumnShortBy(list, c, Cell(dlg, row, c)), 0) << row << " " << c;
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(test::ColumnShortBy(list, c, list.headerItem()->text(c)), 0) << "header " << c;
    // Every column in sight without scrolling sideways.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    SavePicture(dlg, QStringLiteral("completed-transfers-long"));
}
