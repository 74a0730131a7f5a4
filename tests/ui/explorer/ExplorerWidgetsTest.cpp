// The page and the folder dialog as widgets, offscreen: the dialog's labels,
// its proposal, the delayed listing of the download folder and the OK
// checks; the page's menus as built, Enter and Escape swallowed.

#include "ui/explorer/ExplorerPage.h"
#include "ui/explorer/ExplorerPathLine.h"
#include "ui/explorer/FolderDownloadDlg.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/skin/HtmlStatic.h"
#include "support/TempDir.h"
#include "support/qt/RecordingHost.h"

using namespace velodar;

namespace {

// Pumps the Qt event loop in slices of at most 5 ms until done() holds or ms milliseconds pass. It
// returns false on timeout so callers can ASSERT on it, because the dialog's listing only happens
// through queued events.
bool Spin(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

// The dialog's fields come from the input: the counts as plain numbers, the size through the same
// MB rule as ExpFolderSizeText, the download folder as given, and the name proposed from the
// remote folder's last segment ("\\music\\2005" gives "2005").
TEST(FolderDownloadDlgTest, ShowsTheCountsProposesTheNameAndListsTheSubFolders) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "2004");
    std::filesystem::create_directories(dir.Path() / ".cache");
    CFolderDialogInput input;
    input.files = 12;
    input.folders = 3;
    input.totalBytes = 1572864;
    input.remoteFolder = "\\music\\2005";
    input.downloadFolder = dir.Str();
    CFolderDownloadDlg dialog(input);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("폴더 다운로드 - 폴더 설정"));
    EXPECT_EQ(dialog.FilesLabel()->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog.FoldersLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.SizeLabel()->text(), QStringLiteral("1.5 MB"));
    EXPECT_EQ(dialog.FolderLabel()->text(), QString::fromStdString(dir.Str()));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("2005"));
    // The listing is deferred until the dialog shows, so it must still be absent right after
    // construction.
    EXPECT_FALSE(dialog.Listed()) << "the folder is listed once the dialog is up";
    dialog.show();
    ASSERT_TRUE(Spin([&] { return dialog.Listed(); }));
    // The hidden ".cache" folder is left out, so only "2004" remains.
    ASSERT_EQ(dialog.SubFolders()->count(), 1);
    EXPECT_EQ(dialog.SubFolders()->item(0)->text(), QStringLiteral("2004"));
    // Emitting itemClicked directly skips mouse geometry; the click copies the item's name into
    // the edit.
    emit dialog.SubFolders()->itemClicked(dialog.SubFolders()->item(0));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("2004"));
}

// A remote folder with no backslash proposes nothing. Each refused name keeps the dialog open and
// reports the matching refusal text, and a taken name is trimmed at its end and accepts the
// dialog.
TEST(FolderDownloadDlgTest, OkTakesOnlyAUsableName) {
    CFolderDialogInput input;
    input.remoteFolder = "nobackslash";
    CFolderDownloadDlg dialog(input);
    EXPECT_EQ(dialog.NameEdit()->text(), QString());
    std::vector<std::string> boxes;
    // Replacing showMessage collects each box's text instead of opening a blocking message box.
    dialog.showMessage = [&](const std::string& text) { boxes.push_back(text); };
    dialog.show();
    const std::pair<const char*, const char*> refused[] = {
        {"", kExpEmptyFolderNameText}, {"   ", kExpEmptyFolderNameText}, {"a/b", kExpBadFolderCharsText},
        {"..", kExpUnusableFolderNameText}};
    for (const auto& [typed, box] : refused) {
        dialog.NameEdit()->setText(QString::fromUtf8(typed));
        dialog.OkButton()->click();
        EXPECT_TRUE(dialog.isVisible()) << typed;
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), box) << typed;
    }
    // The two trailing spaces are trimmed away, so TargetName is "앨범".
    dialog.NameEdit()->setText(QStringLiteral("앨범  "));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TargetName(), "앨범");
}

TEST(ExplorerPageWidgetTest, MenusAsBuiltAndKeysSwallowed) {
    test::RecordingHost host;
    CServerExplorerDlg page(host);
    page.resize(780, 400);
    // Every report is stamped with the browser's current generation before the page gets it.
    auto feed = [&](CBrowseReport r) {
        r.generation = host.Core().Browser().Generation();
        page.OnBrowseReport(r);
    };
    // Three reports set up a root view holding one share "s" with number 3. The expectations below
    // match the table's "root, one share with download" row.
    CBrowseReport r;
    r.kind = CBrowseReport::Server;
    r.peerId = "B";
    feed(r);
    r = {};
    r.kind = CBrowseReport::Path;
    r.flag = true;
    r.path = "\\";
    feed(r);
    r = {};
    r.kind = CBrowseReport::ShareFolder;
    r.name = "s";
    r.number = 3;
    feed(r);

    // No row under the cursor: every item gray, still shown.
    std::unique_ptr<QMenu> menu = page.BuildListMenu(-1);
    // -1 stands for no row under the cursor. The menu is still built, with every item gray and no
    // default.
    ASSERT_TRUE(menu);
    int actions = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++actions;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // Separators are skipped, leaving the eleven commands of kExplorerMenuOrder.
    EXPECT_EQ(actions, 11);
    EXPECT_EQ(menu->defaultAction(), nullptr);

    // The share's row: download enabled, refresh the default.
    menu = page.BuildListMenu(0);
    ASSERT_TRUE(menu && menu->defaultAction());
    // Each action's data holds its command ID, so the default action is found by ID as well as by
    // its text.
    EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_EXP_REFRESH);
    EXPECT_EQ(menu->defaultAction()->text(), QStringLiteral("새로고침"));
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == CMD_EXP_DOWNLOAD) {
            EXPECT_TRUE(action->isEnabled());
        }
    }

    // A folder listing of the root path: no menu, the reason logged.
    r = {};
    // A Path report of "\\" without the flag, followed by a file Entry, gives a folder view at the
    // root. There BuildListMenu returns null and logs kExpRootTransferLog through the host at
    // level 4.
    r.kind = CBrowseReport::Path;
    r.path = "\\";
    feed(r);
    r = {};
    r.kind = CBrowseReport::Entry;
    r.name = "f.txt";
    r.number = 3;
    feed(r);
    // The call list is cleared so only the log line from BuildListMenu is compared.
    host.calls.clear();
    EXPECT_FALSE(page.BuildListMenu(0));
    EXPECT_EQ(host.calls, std::vector<std::string>{"log 4 " + std::string(kExpRootTransferLog)});

    // Enter and Escape do nothing to the page.
    host.calls.clear();
    // Return, Enter and Escape are each accepted by the page and cause no host call, and the path
    // line still reads the root path from the last Path report.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&page, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(page.PathLine()->FullText(), QStringLiteral("현재 경로 : >"));
}

TEST(ExplorerPageWidgetTest, ALongPathsTooltipBreaksAfterFolderMarksAndInsideAnUnbrokenName) {
    // WrapPathLine must split each text into lines no wider than 200 pixels of the tooltip font,
    // and joining them must restore the text exactly.
    const QFontMetrics fm(QToolTip::font());
    // A 253-byte path of ten-letter folders, and one name with no mark at all.
    QString deep = QStringLiteral("현재 경로 : ");
    for (int i = 0; i < 23; ++i)
        deep += QStringLiteral(">folder%1ab").arg(i, 2, 10, QLatin1Char('0'));
    const QString unbroken(300, QLatin1Char('x'));
    for (const QString& text : {deep, unbroken}) {
        const QStringList lines = CExplorerPathLine::WrapPathLine(text, fm, 200);
        EXPECT_GT(lines.size(), 1);
        // The lines are joined with no separator, which proves the wrap inserts no hyphen, space
        // or mark.
        EXPECT_EQ(lines.join(QString()), text) << "nothing lost or added";
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), 200) << line.toStdString();
    }
    // Folder names stay whole: every line but the last ends at a mark.
    const QStringList lines = CExplorerPathLine::WrapPathLine(deep, fm, 200);
    // The last line is excluded because it ends where the text ends, not at a mark. The name with
    // no mark at all must still be cut mid-name so that it fits.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char('>'))) << lines[i].toStdString();
    // Text that already fits comes back as a single unchanged line.
    EXPECT_EQ(CExplorerPathLine::WrapPathLine(QStringLiteral("short"), fm, 200), QStringList{QStringLiteral("short")});
}

TEST(ExplorerPageWidgetTest, ThePathLineIsOnePlainLineCutAtItsFrontAndDeepFoldersStayInReach) {
    test::RecordingHost host;
    CServerExplorerDlg page(host);
    page.resize(800, 300);
    page.show();
    auto feed = [&](CBrowseReport r) {
        r.generation = host.Core().Browser().Generation();
        page.OnBrowseReport(r);
    };
    CBrowseReport r;
    r.kind = CBrowseReport::Server;
    r.peerId = "B";
    feed(r);
    // The names include entity text and markup, to show that neither the line nor the tip reads
    // them as HTML.
    const std::vector<std::string> folders = {"공유폴더", "음악모음", "가요", "2005년 봄 발라드", "느린 곡들",
                                              "노래방 반주", "a&amp;b", "<b>굵게</b>", "마지막 폴더 이름"};
    std::string path;
    for (const std::string& f : folders)
        path += "\\" + f;
    r = {};
    r.kind = CBrowseReport::Path;
    r.flag = false;
    r.path = path;
    feed(r);
    // Processing events lets the layout settle, so contentsRect and the elided text reflect the
    // final geometry.
    QApplication::processEvents();

    CExplorerPathLine& line = *page.PathLine();
    // The full text is the label plus the path with each backslash turned into ">".
    const QString whole = QStringLiteral("현재 경로 : ") + QString::fromStdString(path).replace('\\', '>');
    EXPECT_EQ(line.FullText(), whole) << "entities and markup stand as the peer named them";
    const QString shown = line.text();
    const QFontMetrics fm(line.font());
    EXPECT_EQ(line.textFormat(), Qt::PlainText);
    EXPECT_FALSE(line.wordWrap());
    EXPECT_FALSE(shown.contains('\n'));
    // The visible text is cut to fit one unwrapped line. It keeps the label at its front and the
    // deepest folder at its end, and an ellipsis (U+2026) marks the cut.
    EXPECT_LE(fm.horizontalAdvance(shown), line.contentsRect().width()) << shown.toStdString();
    EXPECT_LE(fm.height(), line.contentsRect().height()) << "one line fits the line's height";
    EXPECT_TRUE(shown.startsWith(QStringLiteral("현재 경로 : "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(">마지막 폴더 이름"))) << "the deepest folder stays in sight";
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the cut is marked";
    // The tooltip reads as the whole line, taken as the plain text it is,
    // in lines no wider than a tip may be.
    QTextDocument tip;
    // The tip is parsed as HTML and read back as plain text. It must equal the whole line, so
    // names such as "a&amp;b" and "<b>굵게</b>" were escaped in the tip rather than rendered.
    tip.setHtml(line.toolTip());
    QString tipText = tip.toPlainText();
    // Breaks in the tip may come back as U+2028 or as newlines, so both are split on before each
    // line's width is checked against kTipWidth.
    const QStringList tipLines = tipText.replace(QChar(0x2028), QLatin1Char('\n')).split(QLatin1Char('\n'));
    EXPECT_EQ(tipLines.join(QString()), whole);
    const QFontMetrics tipFont(QToolTip::font());
    for (const QString& tipLine : tipLines)
        EXPECT_LE(tipFont.horizontalAdvance(tipLine), CExplorerPathLine::kTipWidth) << tipLine.toStdString();

    // A short path shows whole, with nothing cut.
    r.path = "\\s";
    // r is still the Path report from before, so only its path changes. "\\s" is short enough to
    // show whole, with no ellipsis.
    feed(r);
    EXPECT_EQ(line.text(), QStringLiteral("현재 경로 : >s"));

    // The tree: its column holds the deepest folder's name, the pane scrolls
    // sideways to it, and the page's own selection brings it into sight.
    r.path = path;
    // Feeding the deep path again makes the tree's current index the deepest folder.
    feed(r);
    QApplication::processEvents();
    QTreeView* tree = page.Tree();
    const QModelIndex deepest = tree->currentIndex();
    ASSERT_TRUE(deepest.isValid());
    EXPECT_EQ(deepest.data().toString(), QStringLiteral("마지막 폴더 이름"));
    const QRect item = tree->visualRect(deepest);
    // The end of the name's text is estimated as the item's left edge plus the icon width plus the
    // text width.
    const int textEnd = item.left() + tree->iconSize().width() + tree->fontMetrics().horizontalAdvance(deepest.data().toString());
    // The first column's right edge in viewport terms (position plus size minus the header's
    // scroll offset) must reach that end, or the name would be cut.
    EXPECT_GE(tree->header()->sectionPosition(0) + tree->header()->sectionSize(0) - tree->header()->offset(), textEnd)
        << "the deepest name is cut by its column";
    // Nine levels are wider than the pane, so a horizontal scroll range must exist. The current
    // item's left edge and text end must both lie within the viewport.
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << "nine levels do not fit the narrow pane";
    EXPECT_GE(item.left(), 0);
    EXPECT_LE(textEnd, tree->viewport()->width()) << "the current folder's name is out of sight";
}
