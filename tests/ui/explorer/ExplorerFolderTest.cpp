// A folder download through the page against a velodar-node peer: the
// summary opens the dialog only for the page's own request, the listing is
// bounded to the requested folder and the chosen target, the files arrive
// whole and leave no rows in "rtfl.db"; reports nobody asked for queue
// nothing, and a session that ends while the dialog is open ends the
// download with a log line. The server list's lock stays free meanwhile.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "ExplorerFixture.h"
#include "ui/explorer/FolderDownloadDlg.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/FlatEdit.h"
#include "engine/core/Globals.h"
#include "engine/transfer/TransferManager.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

class ExplorerFolderTest : public test::ExplorerFixture {
protected:
    // B's folder "s\dir": three files in two sub-folders.
    void MakeFolder() {
        fs::create_directories(Share("B") / "dir" / "x");
        fs::create_directories(Share("B") / "dir" / "y");
        WriteFile(Share("B") / "dir" / "a.bin", 100000, 1);
        WriteFile(Share("B") / "dir" / "x" / "b.bin", 50000, 2);
        WriteFile(Share("B") / "dir" / "y" / "c.bin", 70000, 3);
    }
    // Makes the folder, browses B and opens its share: "dir" is a row.
    bool ShowFolderOfB() {
        MakeFolder();
        BrowseB();
        Enter("s", "\\s");
        return Spin([&] { return RowOf("dir") >= 0; });
    }
    // Each of the folder's files arrives whole below got.
    void ExpectFolderArrived(const fs::path& got) {
        const std::pair<fs::path, fs::path> files[] = {{Share("B") / "dir" / "a.bin", got / "a.bin"},
                                                       {Share("B") / "dir" / "x" / "b.bin", got / "x" / "b.bin"},
                                                       {Share("B") / "dir" / "y" / "c.bin", got / "y" / "c.bin"}};
        for (const auto& [from, to] : files)
            EXPECT_TRUE(Spin([&] { return Sha256(to) == Sha256(from); }, 20000)) << to;
    }
    void SelectRow(const std::string& name) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        page->List()->selectionModel()->select(page->Presenter().List().index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static std::size_t QueuedItems() {
        std::size_t n = 0;
        for (const auto& queue : g_TransferManager.Snapshot())
            n += queue.items.size();
        return n;
    }
    static CBrowseReport FolderFile(const std::string& local, const std::string& path) {
        CBrowseReport r;
        r.kind = CBrowseReport::FolderFile;
        r.size = 10;
        r.localFolder = local;
        r.path = path;
        return r;
    }
};

} // namespace

TEST_F(ExplorerFolderTest, AFolderArrivesWholeInTheChosenTarget) {
    ASSERT_TRUE(ShowFolderOfB());
    SelectRow("dir");
    bool lockFree = false;
    ui.onDialog = [&](const CFolderDialogInput& input) -> std::optional<std::string> {
        lockFree = ProbeServerListLock();
        // Records nobody may add: a target outside the chosen folder, a file
        // outside the requested one. They reach the page before any answer
        // to the listing request, which goes out after the dialog.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                Inject(FolderFile("elsewhere", "\\s\\dir\\a.bin"));
                Inject(FolderFile("got\\..\\..", "\\s\\dir\\a.bin"));
                Inject(FolderFile("got", "\\s\\other\\z.bin"));
            },
            Qt::QueuedConnection);
        (void)input;
        return std::string("got");
    };
    page->RunCommand(CMD_EXP_DOWNLOAD);
    EXPECT_EQ(requests->summaries, std::vector<std::string>{"\\s\\dir"});
    ASSERT_TRUE(Spin([&] { return !ui.dialogs.empty(); }));
    const CFolderDialogInput& input = ui.dialogs[0];
    EXPECT_EQ(input.files, 3u);
    EXPECT_EQ(input.folders, 2u);
    EXPECT_EQ(input.totalBytes, 220000);
    EXPECT_EQ(input.remoteFolder, "\\s\\dir");
    EXPECT_EQ(input.downloadFolder, aliceHome + "/down");
    EXPECT_TRUE(lockFree) << "the server list's lock was held across the dialog";
    EXPECT_EQ(requests->fileLists, std::vector<std::string>{"\\s\\dir got"});
    EXPECT_TRUE(LogHas("'\\s\\dir' 폴더를 다운로드 합니다"));

    const fs::path got = fs::path(aliceHome) / "down" / "got";
    ExpectFolderArrived(got);
    EXPECT_TRUE(Spin([&] { return RtflRows(aliceHome) == 0; }, 10000)) << RtflRows(aliceHome) << " rows left";
    EXPECT_FALSE(fs::exists(fs::path(aliceHome) / "down" / "elsewhere"));
    EXPECT_FALSE(fs::exists(fs::path(aliceHome) / "down" / "z.bin"));
    EXPECT_FALSE(fs::exists(got / "z.bin"));
    EXPECT_FALSE(page->Presenter().FolderRequestPending());
}

// The page's periodic status request goes out before the folder's; its
// answer arrives after the folder's requests, before the listing. It must
// not be taken for the end of the listing (which would queue nothing).
TEST_F(ExplorerFolderTest, AStatusAnswerOnItsWayIsNotTheEndOfTheListing) {
    ASSERT_TRUE(ShowFolderOfB());
    SelectRow("dir");
    requests->holdStatus = true;
    ASSERT_TRUE(Spin([&] { return requests->heldStatuses > 0; }, CExplorerPresenter::kStatusPeriodMs + 5000));
    requests->holdStatus = false;
    ui.onDialog = [&](const CFolderDialogInput&) -> std::optional<std::string> {
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                CBrowseReport answer;
                answer.kind = CBrowseReport::UploadCounters;
                Inject(answer);
            },
            Qt::QueuedConnection);
        return std::string("got");
    };
    page->RunCommand(CMD_EXP_DOWNLOAD);
    ASSERT_TRUE(Spin([&] { return !ui.dialogs.empty(); }));
    ExpectFolderArrived(fs::path(aliceHome) / "down" / "got");
    EXPECT_FALSE(page->Presenter().FolderRequestPending());
}

// A folder the peer will not count (more files than a summary counts) is
// not a download that never comes: the dialog opens and says why, and
// nothing is asked for or queued.
TEST_F(ExplorerFolderTest, AFolderTooBigToCountIsRefusedInTheDialogWithItsReason) {
    for (int i = 0; i < 2001; ++i)
        WriteFile(Share("B") / "dir" / "many" / ("f" + std::to_string(i)), 1, 1);
    ASSERT_TRUE(ShowFolderOfB());
    SelectRow("dir");
    page->RunCommand(CMD_EXP_DOWNLOAD);
    ASSERT_TRUE(Spin([&] { return !ui.dialogs.empty(); }, 20000));
    EXPECT_EQ(ui.dialogs[0].remoteFolder, "\\s\\dir");
    EXPECT_EQ(ui.dialogs[0].refusal, ExpFolderSummaryRefusal(255));
    EXPECT_TRUE(requests->fileLists.empty());
    EXPECT_EQ(QueuedItems(), 0u);
    EXPECT_FALSE(page->Presenter().FolderRequestPending());

    // The dialog itself: the reason in view, no download to start.
    CFolderDownloadDlg dialog(ui.dialogs[0]);
    ASSERT_NE(dialog.RefusalLabel(), nullptr);
    EXPECT_EQ(dialog.RefusalLabel()->text().toStdString(), ExpFolderSummaryRefusal(255));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.FilesLabel()->text(), QStringLiteral("-"));
}

TEST_F(ExplorerFolderTest, ReportsNobodyAskedForOpenNothingAndQueueNothing) {
    ASSERT_TRUE(ShowFolderOfB());
    CBrowseReport summary;
    summary.kind = CBrowseReport::Summary;
    summary.current = 3;
    summary.limit = 2;
    summary.path = "\\s\\dir";
    Inject(summary);
    Inject(FolderFile("got", "\\s\\dir\\a.bin"));
    QApplication::processEvents();
    EXPECT_TRUE(ui.dialogs.empty()) << "a summary nobody asked for opened the dialog";
    EXPECT_EQ(QueuedItems(), 0u);

    // Asked for one folder: a summary of another opens nothing; the real
    // answer does, and a cancel sends nothing.
    SelectRow("dir");
    page->RunCommand(CMD_EXP_DOWNLOAD);
    summary.path = "\\s\\other";
    Inject(summary);
    EXPECT_TRUE(ui.dialogs.empty());
    ASSERT_TRUE(Spin([&] { return !ui.dialogs.empty(); }));
    EXPECT_EQ(ui.dialogs[0].remoteFolder, "\\s\\dir");
    EXPECT_TRUE(requests->fileLists.empty());
    Inject(FolderFile("got", "\\s\\dir\\a.bin"));
    QApplication::processEvents();
    EXPECT_EQ(QueuedItems(), 0u);
    EXPECT_FALSE(page->Presenter().FolderRequestPending());
}

TEST_F(ExplorerFolderTest, ASessionEndingBeforeOkLogsAFailure) {
    ASSERT_TRUE(ShowFolderOfB());
    SelectRow("dir");
    ui.onDialog = [&](const CFolderDialogInput&) -> std::optional<std::string> {
        core->StopBrowse();
        Spin([&] { return !page->Presenter().Connected(); });
        return std::string("got");
    };
    page->RunCommand(CMD_EXP_DOWNLOAD);
    ASSERT_TRUE(Spin([&] { return !ui.dialogs.empty() && !page->Presenter().FolderRequestPending(); }));
    EXPECT_FALSE(page->Presenter().Connected());
    EXPECT_TRUE(LogHas(ExpFolderDownloadFailedLog("\\s\\dir")));
    EXPECT_FALSE(LogHas("'\\s\\dir' 폴더를 다운로드 합니다"));
    EXPECT_TRUE(requests->fileLists.empty());
    EXPECT_EQ(QueuedItems(), 0u);
    EXPECT_EQ(page->Presenter().PathLine(), QStringLiteral("탐색중인 서버가 없습니다."));
    EXPECT_EQ(page->Presenter().Tree().rowCount(), 0);
}

TEST_F(ExplorerFolderTest, TheServerListsLockIsFreeWhileAQuestionIsOpen) {
    // The page's own question, logged out.
    g_bLoggedIn = false;
    bool lockFree = false;
    ui.onQuestion = [&] { lockFree = ProbeServerListLock(); };
    page->IdEdit()->setText(QStringLiteral("B"));
    page->ConnectById();
    EXPECT_EQ(ui.questions, std::vector<std::string>{kExpLoggedOutQuestion});
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(LogHas(kExpConnectLoggedOutLog));

    // The window's question when a page asks to browse while logged out: a
    // box, no session.
    const std::uint32_t generation = core->Browser().Generation();
    bool boxShown = false;
    bool lockFreeInBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = box->text() == QStringLiteral("서버에 접속되어 있지 않습니다. 접속하시겠습니까?");
            lockFreeInBox = ProbeServerListLock();
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start(20);
    window->ExplorePeer(0x0100007f, 1234, "B");
    poll.stop();
    g_bLoggedIn = true;
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(lockFreeInBox);
    EXPECT_TRUE(LogHas("서버를 시작하지 않으면 탐색 서비스가 불가능합니다."));
    QApplication::processEvents();
    EXPECT_EQ(core->Browser().Generation(), generation) << "a session was started";
    EXPECT_FALSE(core->Browser().IsRunning());
}
