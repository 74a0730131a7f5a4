// The completed-transfers dialog over a real "completelist.db": the rows as
// stored, emptying the log, and a failed delete that must not look like
// success.

#include "ui/pages/CompleteListDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "support/qt/ColumnRoom.h"
#include "support/TempDir.h"

using namespace velodar;

namespace {

class CompleteListDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::make_unique<test::TempDir>();
        path = dir->Str() + "/" + CCompleteListDB::kFileName;
        ASSERT_TRUE(db.Open(path));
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
        db.Close();
        dir.reset();
    }
    static QString Cell(const CCompleteListDlg& dlg, int row, int column) {
        return dlg.List()->topLevelItem(row)->text(column);
    }

    std::unique_ptr<test::TempDir> dir;
    std::string path;
    CCompleteListDB db;
};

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

    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(db.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
    dlg.CloseButton()->click();
    EXPECT_EQ(dlg.result(), 1);
}

TEST_F(CompleteListDlgTest, AFailedClearKeepsShowingTheRowsThatStayed) {
    ASSERT_TRUE(db.Add("UP", "B", "a.bin", "1"));
    CCompleteListDlg dlg(nullptr, db);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    // Another connection holds the write lock: the delete fails, reading
    // still works.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1) << "the rows are still in the table";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
}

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
