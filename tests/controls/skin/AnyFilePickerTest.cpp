// The upload's file picker: its filter reads as the program words it, and
// it still lets every file be chosen, a name without a dot too.

#include "controls/skin/AnyFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "support/TempDir.h"

using namespace velodar;

namespace {

// The picker runs modally, so the checks run from a 20 ms timer. The timer finds the open dialog,
// waits until its file model has indexed both files, records the filter and the enabled flags,
// then chooses README and accepts.
TEST(AnyFilePicker, ItsOneFilterReadsAsWordedAndLetsEveryFileBeChosen) {
    test::TempDir dir;
    // One name without a dot and one Korean name with an extension, each holding one byte.
    for (const char* name : {"README", "노래.mp3"})
        std::ofstream(dir.Path() / name) << "x";
    const QString folder = QString::fromStdString(dir.Str());

    QStringList filters;
    bool dotlessEnabled = false;
    bool dottedEnabled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The file system model fills in asynchronously, so the timer keeps polling until both
        // indexes are valid.
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model)
            return;
        const QModelIndex dotless = model->index(folder + QStringLiteral("/README"));
        const QModelIndex dotted = model->index(folder + QStringLiteral("/노래.mp3"));
        if (!dotless.isValid() || !dotted.isValid())
            return; // still listing
        // Stopped before answering, so the checks and the choice happen only once.
        poll.stop();
        filters = dialog->nameFilters();
        // A disabled entry is greyed out and cannot be chosen. The dot-less README is the case the
        // single filter must still admit.
        dotlessEnabled = model->flags(dotless).testFlag(Qt::ItemIsEnabled);
        dottedEnabled = model->flags(dotted).testFlag(Qt::ItemIsEnabled);
        dialog->selectFile(QStringLiteral("README"));
        // Invoked through the meta-object so that accept runs as the dialog's slot, ending its
        // modal run.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll.start(20);
    // If the dialog never lists the files, it is closed after 10 s, so the test fails instead of
    // hanging.
    QTimer::singleShot(10000, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    // Blocks until the dialog closes, then returns the chosen path if one was accepted.
    const auto chosen = PickAnyFile(nullptr, QStringLiteral("업로드할 파일을 선택해 주세요"), folder);
    EXPECT_EQ(filters, QStringList{QString::fromUtf8("모든 파일(*.*)")});
    EXPECT_TRUE(dotlessEnabled) << "a name without a dot is greyed out";
    EXPECT_TRUE(dottedEnabled);
    ASSERT_TRUE(chosen.has_value());
    // The result is the folder joined with the name selected in the dialog.
    EXPECT_EQ(*chosen, dir.Str() + "/README");
}

} // namespace

namespace {

// Watches for the open picker: once its list holds at least rows rows,
// seen runs once with the dialog and the list (and answers it); a picker
// that never lists them is closed after 10 s.
class CListedPickerWatch {
public:
    // rows is the number of entries the list's root must hold before seen runs.
    CListedPickerWatch(int rows, std::function<void(QFileDialog&, QTreeView&)> seen) {
        // The lambda owns seen and captures this, so the watch must outlive the dialog's run.
        QObject::connect(&m_poll, &QTimer::timeout, [this, rows, seen = std::move(seen)] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Finds the dialog's list by its object name. Until the dialog is up, shown and
            // listing enough rows, a tick does nothing.
            auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            if (!view || !view->model() || !view->isVisible() || view->model()->rowCount(view->rootIndex()) < rows)
                return; // still listing
            m_poll.stop();
            // Lets the test tell a dialog that was examined from one closed by the timeout.
            m_seen = true;
            seen(*dialog, *view);
        });
        m_poll.start(20);
        QTimer::singleShot(10000, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
    }
    bool Seen() const { return m_seen; }

private:
    QTimer m_poll;
    bool m_seen = false;
};

// The picker as it opens, in Korean and whole: every column but the name
// as wide as its title and what it shows, nothing scrolled sideways, the
// times in digits (no month names of the desktop's language) and the
// sizes in Korean words.
TEST(AnyFilePicker, ItReadsWholeInKoreanAtTheSizeItOpens) {
    test::TempDir dir;
    std::ofstream(dir.Path() / "작은 파일.txt") << "twelve bytes";
    // 3 MiB of data, so its size is shown in megabytes.
    std::ofstream(dir.Path() / "big.bin") << std::string(3 * 1024 * 1024, 'x');
    const QString folder = QString::fromStdString(dir.Str());

    QStringList problems;
    QString smallSize, bigSize, time, kind;
    const CListedPickerWatch watch(2, [&](QFileDialog& dialog, QTreeView& tree) {
        QTreeView* view = &tree;
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        // Lets pending layout and resize events settle before the widths are measured.
        QApplication::processEvents();
        QHeaderView* header = view->header();
        // Each column after the name must fit its title with 8 pixels to spare, and fit its widest
        // cell as the view's size hint reports it.
        for (int c = 1; c < model->columnCount(root); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const int title =
                QFontMetrics(header->font()).horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
            if (header->sectionSize(c) < title + 8)
                problems << QStringLiteral("title of column %1 cut").arg(c);
            if (header->sectionSize(c) < static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c))
                problems << QStringLiteral("column %1 cut: %2 < %3").arg(c).arg(header->sectionSize(c)).arg(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c));
        }
        // The header's total width must fit in the viewport, so no sideways scrolling is needed.
        if (header->length() > view->viewport()->width())
            problems << QStringLiteral("sideways: %1 > %2").arg(header->length()).arg(view->viewport()->width());
        if (header->sectionSize(0) < 200)
            problems << QStringLiteral("name column %1").arg(header->sectionSize(0));
        // Columns 1, 2 and 3 hold size, kind and time. The values are kept for the checks made
        // after the dialog closes.
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QString name = model->index(r, 0, root).data().toString();
            const QString size = model->index(r, 1, root).data().toString();
            if (name == QStringLiteral("작은 파일.txt")) {
                smallSize = size;
                time = model->index(r, 3, root).data().toString();
                kind = model->index(r, 2, root).data().toString();
            } else if (name == QStringLiteral("big.bin")) {
                bigSize = size;
            }
        }
        // Rejecting makes the picker return no value, which the line after the watch checks.
        QMetaObject::invokeMethod(&dialog, "reject");
    });
    EXPECT_FALSE(PickAnyFile(nullptr, QStringLiteral("업로드할 파일을 선택해 주세요"), folder).has_value());
    ASSERT_TRUE(watch.Seen());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(smallSize, QStringLiteral("12 바이트"));
    // 3 * 1024 * 1024 bytes, shown with one decimal.
    EXPECT_EQ(bigSize, QStringLiteral("3.0 MB"));
    EXPECT_EQ(kind, QStringLiteral("txt 파일"));
    // The time is digits only, as year-month-day hour:minute.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(time).hasMatch())
        << time.toStdString();
}

TEST(AnyFilePicker, TimesAndSizesAreWrittenInDigitsAndKoreanWords) {
    // Month, day, hour and minute are zero-padded.
    EXPECT_EQ(AnyFilePickerTimeText(QDateTime(QDate(2026, 12, 7), QTime(9, 5))), QStringLiteral("2026-12-07 09:05"));
    EXPECT_EQ(AnyFilePickerSizeText(0), QStringLiteral("0 바이트"));
    // 1023 stays in bytes with a thousands separator. 1536 becomes 1536 / 1024 = 1.5 KB, and 10 <<
    // 30 becomes 10.0 GB.
    EXPECT_EQ(AnyFilePickerSizeText(1023), QStringLiteral("1,023 바이트"));
    EXPECT_EQ(AnyFilePickerSizeText(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(AnyFilePickerSizeText(static_cast<qint64>(10) << 30), QStringLiteral("10.0 GB"));
}

} // namespace

TEST(AnyFilePicker, KindsAreWrittenInKorean) {
    // A folder has its own word. A file's kind is its suffix plus the word for file, or that word
    // alone when there is no suffix.
    EXPECT_EQ(AnyFilePickerTypeText(true, QString()), QStringLiteral("폴더"));
    EXPECT_EQ(AnyFilePickerTypeText(false, QStringLiteral("mp3")), QStringLiteral("mp3 파일"));
    EXPECT_EQ(AnyFilePickerTypeText(false, QString()), QStringLiteral("파일"));
}

// The folder picker (shared folder, download folder) is the same piece: it
// lists folders only, writes their kind and time in Korean words and
// digits, and gives the chosen folder.
TEST(AnyFilePicker, TheFolderPickerSpeaksKoreanAndGivesTheChosenFolder) {
    test::TempDir dir;
    // The shown folder holds one subfolder and one text file, and only the subfolder may be
    // listed.
    std::filesystem::create_directories(dir.Path() / "음악" / "가요");
    std::ofstream(dir.Path() / "음악" / "note.txt") << "x";
    const QString folder = QString::fromStdString(dir.Str() + "/음악");

    QStringList names;
    QString kind, time;
    // Runs once the list shows at least one row.
    const CListedPickerWatch watch(1, [&](QFileDialog& dialog, QTreeView& view) {
        QAbstractItemModel* model = view.model();
        const QModelIndex root = view.rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r) {
            names << model->index(r, 0, root).data().toString();
            if (names.back() == QStringLiteral("가요")) {
                kind = model->index(r, 2, root).data().toString();
                time = model->index(r, 3, root).data().toString();
            }
        }
        // Taken with nothing selected: the folder it shows.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // Returns the folder on show, because nothing was selected when the dialog was accepted.
    const auto chosen = PickFolder(nullptr, QStringLiteral("폴더를 선택하세요"), folder);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(names, QStringList{QStringLiteral("가요")}) << "a file is offered among the folders";
    EXPECT_EQ(kind, QStringLiteral("폴더"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(time).hasMatch())
        << time.toStdString();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir.Str() + "/음악");
}
