// The page and the folder dialog as widgets, offscreen: the dialog's labels,
// its proposal, the delayed listing of the download folder and the OK
// checks; the page's menus as built, Enter and Escape swallowed.

#include "ui/explorer/ExplorerPage.h"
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

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/skin/HtmlStatic.h"
#include "support/TempDir.h"
#include "support/qt/RecordingHost.h"

using namespace velodar;

namespace {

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
    EXPECT_FALSE(dialog.Listed()) << "the folder is listed once the dialog is up";
    dialog.show();
    ASSERT_TRUE(Spin([&] { return dialog.Listed(); }));
    ASSERT_EQ(dialog.SubFolders()->count(), 1);
    EXPECT_EQ(dialog.SubFolders()->item(0)->text(), QStringLiteral("2004"));
    emit dialog.SubFolders()->itemClicked(dialog.SubFolders()->item(0));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("2004"));
}

TEST(FolderDownloadDlgTest, OkTakesOnlyAUsableName) {
    CFolderDialogInput input;
    input.remoteFolder = "nobackslash";
    CFolderDownloadDlg dialog(input);
    EXPECT_EQ(dialog.NameEdit()->text(), QString());
    std::vector<std::string> boxes;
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
    dialog.NameEdit()->setText(QStringLiteral("앨범  "));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TargetName(), "앨범");
}

TEST(ExplorerPageWidgetTest, MenusAsBuiltAndKeysSwallowed) {
    test::RecordingHost host;
    CExplorerPage page(host);
    page.resize(780, 400);
    auto feed = [&](CBrowseReport r) {
        r.generation = host.Core().Browser().Generation();
        page.OnBrowseReport(r);
    };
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
    ASSERT_TRUE(menu);
    int actions = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++actions;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_EQ(actions, 11);
    EXPECT_EQ(menu->defaultAction(), nullptr);

    // The share's row: download enabled, refresh the default.
    menu = page.BuildListMenu(0);
    ASSERT_TRUE(menu && menu->defaultAction());
    EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_EXP_REFRESH);
    EXPECT_EQ(menu->defaultAction()->text(), QStringLiteral("새로고침"));
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == CMD_EXP_DOWNLOAD) {
            EXPECT_TRUE(action->isEnabled());
        }
    }

    // A folder listing of the root path: no menu, the reason logged.
    r = {};
    r.kind = CBrowseReport::Path;
    r.path = "\\";
    feed(r);
    r = {};
    r.kind = CBrowseReport::Entry;
    r.name = "f.txt";
    r.number = 3;
    feed(r);
    host.calls.clear();
    EXPECT_FALSE(page.BuildListMenu(0));
    EXPECT_EQ(host.calls, std::vector<std::string>{"log 4 " + std::string(kExpRootTransferLog)});

    // Enter and Escape do nothing to the page.
    host.calls.clear();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&page, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(page.PathLine()->Text(), QStringLiteral("현재 경로 : &gt;"));
}
