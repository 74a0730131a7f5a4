// The settings dialog offscreen over a real registry file and database:
// pages built when first shown, OK saving only those, every page's load and
// save, texts refused at OK, the random description, the notice page and
// its preview, the autostart entry, and the folder and rights dialogs
// driven through the essential page.

#include "ui/settings/SettingsDlg.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>

#include "SettingsFixture.h"
#include "app/AppCore.h"
#include "controls/skin/FadeTextStatic.h"
#include "controls/skin/LinkStatic.h"
#include "engine/update/UpdateVersions.h"
#include "controls/skin/SkinButton.h"
#include "engine/store/AutoStartEntry.h"
#include "engine/store/EngineSettings.h"
#include "engine/store/SettingsCopies.h"
#include "ui/settings/ConnectionPage.h"
#include "ui/settings/EssentialPage.h"
#include "ui/settings/FolderPermDlg.h"
#include "ui/settings/NoticePage.h"
#include "ui/settings/NoticePreview.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareFolderDlg.h"
#include "ui/settings/TransferPage.h"

using namespace velodar;

namespace {

// Runs `act` on the first modal dialog of type T that opens (bounded).
template <typename T>
void WhenModal(std::function<void(T*)> act, int ms = 5000) {
    auto* timer = new QTimer;
    auto left = std::make_shared<int>(ms / 10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, left] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsDlgTest : public test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Every setting written once, as the program's start does, so a
        // getter's default can no longer look like a saved change.
        CUserLimits limits;
        LoadEngineSettings(g_AppDatabase, &limits);
    }
    CAppCore core;
};

} // namespace

TEST_F(SettingsDlgTest, OkWithoutVisitingPages2To4ChangesOnlyTheEssentialValues) {
    const auto before = test::SettingsSnapshot();
    CSettingsDlg dialog(&core, host);
    ASSERT_NE(dialog.Essential(), nullptr);
    EXPECT_EQ(dialog.Connection(), nullptr);
    EXPECT_EQ(dialog.Transfer(), nullptr);
    EXPECT_EQ(dialog.Notice(), nullptr);
    EXPECT_EQ(dialog.Tabs()->count(), 4);
    EXPECT_EQ(dialog.Tabs()->tabText(0), QStringLiteral("필수 설정"));
    EXPECT_EQ(dialog.Tabs()->tabText(3), QStringLiteral("공지 설정"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("환경 설정"));
    dialog.Essential()->Description()->setText(QStringLiteral("새 서버"));
    dialog.Essential()->Category()->setCurrentIndex(2);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(host.messages.empty());
    const auto after = test::SettingsSnapshot();
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != bytes)
            changed.push_back(name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name))
            changed.push_back("-" + name);
    std::sort(changed.begin(), changed.end());
    // DownloadPath is written as the page showed it (the documents folder).
    EXPECT_EQ(changed, (std::vector<std::string>{"DataGroup", "DownloadPath", "ServerName"}));
    std::string name;
    g_AppDatabase.GetServerName(&name);
    EXPECT_EQ(name, "새 서버");
    EXPECT_EQ(test::StoredDword("DataGroup"), 2u);
}

TEST_F(SettingsDlgTest, EveryPageLoadsItsValuesAndSavesWhatTheUserSet) {
    g_AppDatabase.SetMAXDOWN(5);
    g_AppDatabase.SetMAXUP(60);
    g_AppDatabase.SetLISTENPORT(4321);
    g_AppDatabase.SetAUTOPORT(0);
    g_AppDatabase.SetAutoLogin(1);
    g_AppDatabase.SetWriteLog(0);
    g_AppDatabase.SetContinueRecv(2);
    g_AppDatabase.SetContinueServerRecv(0);
    g_AppDatabase.SetTempFile(1);
    g_AppDatabase.SetExistFileTransReserve(0);
    g_AppDatabase.SetQUICKSEND(0);
    g_AppDatabase.SetBringMessage(1);
    g_AppDatabase.SetMessage("<b>어서 오세요</b>");
    CSettingsDlg dialog(&core, host, 1);
    ASSERT_NE(dialog.Connection(), nullptr);
    EXPECT_EQ(dialog.Essential(), nullptr);
    CConnectionPage& c = *dialog.Connection();
    EXPECT_TRUE(c.AutoLogin()->isChecked());
    EXPECT_FALSE(c.AutoPort()->isChecked());
    EXPECT_TRUE(c.Port()->isEnabled());
    EXPECT_EQ(c.Port()->text(), QStringLiteral("4321"));
    EXPECT_EQ(c.DownUsers()->count(), 50);
    EXPECT_EQ(c.DownUsers()->currentText(), QStringLiteral(" 6 명"));
    EXPECT_EQ(c.UpUsers()->currentIndex(), -1);
    c.AutoPort()->click();
    EXPECT_FALSE(c.Port()->isEnabled());
    c.AutoPort()->click();
    c.Port()->setText(QStringLiteral("70000"));
    c.DownUsers()->setCurrentIndex(9);
    c.AutoLogin()->setChecked(false);
    c.WriteLog()->setChecked(true);
    c.AutoStart()->setChecked(false);

    dialog.Tabs()->setCurrentIndex(2);
    ASSERT_NE(dialog.Transfer(), nullptr);
    CTransferPage& t = *dialog.Transfer();
    for (int id : {1103, 1108, 1112, 1109})
        EXPECT_TRUE(t.Radio(id)->isChecked()) << id;
    for (int id : {1101, 1102, 1107, 1111, 1110})
        EXPECT_FALSE(t.Radio(id)->isChecked()) << id;
    EXPECT_FALSE(t.PowerMode()->isChecked());
    t.Radio(1102)->setChecked(true);
    t.Radio(1107)->setChecked(true);
    t.Radio(1111)->setChecked(true);
    t.Radio(1110)->setChecked(true);

    dialog.Tabs()->setCurrentIndex(3);
    ASSERT_NE(dialog.Notice(), nullptr);
    CNoticePage& n = *dialog.Notice();
    EXPECT_TRUE(n.ShowNotice()->isChecked());
    EXPECT_TRUE(n.Text()->isEnabled());
    EXPECT_EQ(n.Text()->toPlainText(), QStringLiteral("<b>어서 오세요</b>"));
    n.Text()->setPlainText(QStringLiteral("반갑습니다"));
    n.ShowNotice()->click();
    EXPECT_FALSE(n.Text()->isEnabled());
    EXPECT_EQ(dialog.Essential(), nullptr);

    // The autostart entry exists before (the start wrote it) and goes with OK.
    ASSERT_TRUE(std::filesystem::exists(AutoStartEntryPath()));
    dialog.OkButton()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(test::StoredDword("LISTENPORT"), 70000u);
    EXPECT_EQ(test::StoredDword("MAXDOWN"), 9u);
    EXPECT_EQ(test::StoredDword("MAXUP"), 5u);
    EXPECT_EQ(test::StoredDword("AutoLogin"), 0u);
    EXPECT_EQ(test::StoredDword("WriteLog"), 1u);
    EXPECT_EQ(test::StoredDword("AutoStart"), 0u);
    EXPECT_FALSE(std::filesystem::exists(AutoStartEntryPath()));
    EXPECT_EQ(test::StoredDword("ContinueRecv"), 1u);
    EXPECT_EQ(test::StoredDword("ContinueServerRecv"), 1u);
    EXPECT_EQ(test::StoredDword("TempFile"), 0u);
    EXPECT_EQ(test::StoredDword("ExistFileTransReserve"), 1u);
    EXPECT_EQ(test::StoredDword("BringMessage"), 0u);
    std::string message;
    g_AppDatabase.GetMessage(&message);
    EXPECT_EQ(message, "반갑습니다");
    // The engine's copies were reloaded.
    EXPECT_EQ(g_nContinueRecv.load(), 1u);
    EXPECT_EQ(g_nBringMessage.load(), 0u);
    // The next start does not bring the entry back.
    CUserLimits limits;
    LoadEngineSettings(g_AppDatabase, &limits);
    EXPECT_FALSE(std::filesystem::exists(AutoStartEntryPath()));

    // Switched on again: the entry starts the running program.
    CSettingsDlg again(&core, host, 1);
    again.Connection()->AutoStart()->setChecked(true);
    again.OkButton()->click();
    const std::string entry = ReadFile(AutoStartEntryPath());
    EXPECT_NE(entry.find("Exec=" + DesktopExecValue(RunningProgramPath())), std::string::npos) << entry;
    EXPECT_EQ(AutoStartEntryPath(), home->Str() + "/config/autostart/velodar.desktop");
}

TEST_F(SettingsDlgTest, ATextTheSettingsCannotKeepIsRefusedAtOkAndNothingIsSaved) {
    g_AppDatabase.SetServerName("old");
    CSettingsDlg dialog(&core, host, 3);
    dialog.Notice()->Text()->setPlainText(QStringLiteral("new notice"));
    dialog.Tabs()->setCurrentIndex(0);
    dialog.Essential()->Description()->setText(QStringLiteral("서버 😀"));
    dialog.Tabs()->setCurrentIndex(3);
    dialog.OkButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("서버설명"), std::string::npos);
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);
    std::string text;
    g_AppDatabase.GetServerName(&text);
    EXPECT_EQ(text, "old");
    g_AppDatabase.GetMessage(&text);
    EXPECT_EQ(text, "");
    // A notice without a CP949 form is refused the same way.
    dialog.Essential()->Description()->setText(QStringLiteral("good"));
    dialog.Notice()->Text()->setPlainText(QStringLiteral("hello 😀"));
    dialog.OkButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 3);
    dialog.Notice()->Text()->setPlainText(QStringLiteral("hello"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    g_AppDatabase.GetServerName(&text);
    EXPECT_EQ(text, "good");
}

// A download folder that downloads could not write to is said at OK, in
// the program's words, and nothing is saved; a writable one is stored.
TEST_F(SettingsDlgTest, ADownloadFolderThatCannotBeWrittenIsRefusedAtOk) {
    const std::string good = home->Str() + "/down";
    const std::string file = home->Str() + "/a-file";
    const std::string locked = home->Str() + "/locked";
    std::filesystem::create_directories(good);
    std::filesystem::create_directories(locked);
    std::ofstream(file) << "x";
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    g_AppDatabase.SetDownloadPath(good);
    std::vector<std::string> refused = {home->Str() + "/gone", file};
    // Root writes anywhere: a read-only folder counts only for others.
    if (::geteuid() != 0)
        refused.push_back(locked);
    CSettingsDlg dialog(&core, host, 0);
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        host.messages.clear();
        dialog.Essential()->DownloadPath()->setText(QString::fromStdString(path));
        dialog.OkButton()->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(host.messages, std::vector<std::string>{kDownloadFolderUnwritableText});
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);
        std::string stored;
        g_AppDatabase.GetDownloadPath(&stored);
        EXPECT_EQ(stored, good);
    }
    host.messages.clear();
    const std::string other = home->Str() + "/other";
    std::filesystem::create_directories(other);
    dialog.Essential()->DownloadPath()->setText(QString::fromStdString(other));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(host.messages.empty());
    std::string stored;
    g_AppDatabase.GetDownloadPath(&stored);
    EXPECT_EQ(stored, other);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(SettingsDlgTest, TypingLimitsCountCp949Bytes) {
    CSettingsDlg dialog(&core, host, 0);
    QLineEdit* desc = dialog.Essential()->Description();
    desc->setText(QString::fromUtf8(std::string(30, 'a').c_str()) + QStringLiteral("가나다라마바사아자차카"));
    EXPECT_EQ(WireBytes(desc->text().toStdString()), 50);
    EXPECT_EQ(desc->text().toStdString(), std::string(30, 'a') + "가나다라마바사아자차");
    dialog.Tabs()->setCurrentIndex(3);
    dialog.Notice()->ShowNotice()->setChecked(true);
    dialog.Notice()->Text()->setPlainText(QString(1000, QChar(0xAC00)));
    EXPECT_EQ(WireBytes(dialog.Notice()->Text()->toPlainText().toStdString()), 1998);
}

TEST_F(SettingsDlgTest, TheRandomDescriptionIsShownAtOnceAndKeptOnlyByOk) {
    g_AppDatabase.SetServerName("mine");
    CUiRandom expected = UiRandom();
    CSettingsDlg dialog(&core, host);
    CEssentialPage& page = *dialog.Essential();
    EXPECT_EQ(page.Description()->text(), QStringLiteral("mine"));
    page.Button(0)->click();
    const std::string first = RandomDescription(expected.Next(), "");
    if (first.rfind("I Love", 0) != 0) {
        EXPECT_EQ(page.Description()->text().toStdString(), first);
    }
    std::string stored;
    g_AppDatabase.GetServerName(&stored);
    EXPECT_EQ(stored, "mine");
    // The documents button keeps what the user typed.
    page.Description()->setText(QStringLiteral("typed"));
    page.Button(2)->click();
    EXPECT_EQ(page.Description()->text(), QStringLiteral("typed"));
    EXPECT_EQ(page.DownloadPath()->text().toStdString(), home->Str() + "/docs");
    // The folder button: the picker's choice; cancelled, the path stays.
    host.chosen.push_back(home->Str() + "/down");
    page.Button(1)->click();
    EXPECT_EQ(page.DownloadPath()->text().toStdString(), home->Str() + "/down");
    host.chosen.push_back(std::nullopt);
    page.Button(1)->click();
    EXPECT_EQ(page.DownloadPath()->text().toStdString(), home->Str() + "/down");
    EXPECT_EQ(host.pickerTitles.back(), kChooseFolderTitle);
    page.Button(3)->click();
    EXPECT_EQ(host.scans, 1);
    dialog.CancelButton()->click();
    g_AppDatabase.GetServerName(&stored);
    EXPECT_EQ(stored, "mine");
}

TEST_F(SettingsDlgTest, TheNoticePreviewNeedsTheCheckBoxAndShowsTheText) {
    g_AppDatabase.SetBringMessage(0);
    CSettingsDlg dialog(&core, host, 3);
    CNoticePage& page = *dialog.Notice();
    EXPECT_FALSE(page.Text()->isEnabled());
    page.PreviewButton()->click();
    EXPECT_EQ(host.messages, (std::vector<std::string>{kPreviewNeedsCheckText}));
    page.ShowNotice()->click();
    EXPECT_TRUE(page.Text()->isEnabled());
    page.Text()->setPlainText(QStringLiteral("<b>환영</b> 합니다"));
    page.PreviewButton()->click();
    EXPECT_EQ(host.previews, (std::vector<std::string>{"<b>환영</b> 합니다"}));
    // The window the program shows: no owner, frees itself, fetches nothing.
    QPointer<CNoticePreview> preview = new CNoticePreview(QStringLiteral("<b>환영</b> <img src=\"http://127.0.0.1:1/x.png\">"));
    EXPECT_EQ(preview->parentWidget(), nullptr);
    EXPECT_EQ(preview->Browser()->toPlainText().trimmed(), QString::fromUtf8("환영 \xef\xbf\xbc").trimmed());
    preview->show();
    preview->close();
    EXPECT_TRUE(test::Spin([&] { return preview.isNull(); }, 3000));
}

TEST_F(SettingsDlgTest, TheIndexRefreshSaysItWaitsForTheConnectionWhileLoggedOut) {
    CSettingsDlg dialog(&core, host, 2);
    dialog.Transfer()->RefreshButton()->click();
    EXPECT_EQ(host.messages, (std::vector<std::string>{kIndexRefreshLoggedOutText}));
}

TEST_F(SettingsDlgTest, AFolderAddedThroughTheDialogsGetsThePickedPathAndItsDefaultRow) {
    CSettingsDlg dialog(&core, host);
    CEssentialPage& page = *dialog.Essential();
    const std::string shared = home->Str() + "/shared";
    std::filesystem::create_directories(shared);
    host.chosen.push_back(shared);
    bool sawFade = false;
    bool pathDisabled = false;
    WhenModal<CShareFolderDlg>([&](CShareFolderDlg* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("공유 폴더 설정"));
        EXPECT_TRUE(d->NameEdit()->text().isEmpty());
        pathDisabled = !d->PathEdit()->isEnabled();
        sawFade = d->FadeLabel()->MainText() == QStringLiteral("필수 : 폴더이름, 공유경로");
        // A name the wire cannot carry: the message, the dialog stays.
        d->NameEdit()->setText(QStringLiteral("a/b"));
        d->FolderButton()->click();
        d->OkButton()->click();
        EXPECT_TRUE(d->isVisible());
        d->NameEdit()->setText(QStringLiteral("  영화  "));
        d->OkButton()->click();
    });
    page.Button(4)->click();
    EXPECT_TRUE(sawFade);
    EXPECT_TRUE(pathDisabled);
    EXPECT_EQ(host.messages, (std::vector<std::string>{kNameBadCharText}));
    // The picker started at the home folder, which became the stored start.
    ASSERT_EQ(host.pickerStarts.size(), 1u);
    EXPECT_EQ(host.pickerStarts[0], userHome);
    EXPECT_EQ(CShareFolderDlg::PickerStartFolder(), userHome);
    std::string path;
    ASSERT_EQ(g_AppDatabase.GetShareFolderPath("영화", &path), 1);
    EXPECT_EQ(path, shared);
    ASSERT_EQ(page.FolderList()->topLevelItemCount(), 1);
    EXPECT_EQ(page.FolderList()->topLevelItem(0)->text(0), QStringLiteral("영화"));
    EXPECT_EQ(page.FolderList()->topLevelItem(0)->data(0, CEssentialPage::kKeyRole).toString(), QStringLiteral("영화"));
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 1);
    EXPECT_EQ(page.RightsList()->topLevelItem(0)->text(0), QStringLiteral("[all]"));
    EXPECT_EQ(page.RightsList()->topLevelItem(0)->text(1), QStringLiteral("탐색 다운 ---- ---- "));
    EXPECT_EQ(page.RightsList()->topLevelItem(0)->data(0, CEssentialPage::kBitsRole).toInt(), 3);
    EXPECT_EQ(page.RightsList()->topLevelItem(0)->text(2), QStringLiteral("공유폴더"));

    // A stored start folder is where the picker opens, and a choice never
    // replaces it.
    RegSetString(HKEY_CURRENT_USER, kPickerKey, kPickerValue, "/tmp");
    page.FolderList()->setCurrentItem(page.FolderList()->topLevelItem(0));
    host.chosen.push_back(home->Str());
    WhenModal<CShareFolderDlg>([&](CShareFolderDlg* d) {
        EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("영화"));
        d->FolderButton()->click();
        d->OkButton()->click();
    });
    page.Button(6)->click();
    EXPECT_EQ(host.pickerStarts.back(), "/tmp");
    EXPECT_EQ(CShareFolderDlg::PickerStartFolder(), "/tmp");
    g_AppDatabase.GetShareFolderPath("영화", &path);
    EXPECT_EQ(path, home->Str());
    // After the change the rights list is empty until a folder is chosen.
    EXPECT_EQ(page.RightsList()->topLevelItemCount(), 0);
}

// "전체 허용", either way, switches the ID and shows every other field again
// as the dialog opened it: what was typed or ticked in between goes.
TEST_F(SettingsDlgTest, AllowAllSwitchesTheIdAndShowsTheOtherFieldsAsTheDialogOpened) {
    CFolderPermDlg dialog;
    CRightsFields fields;
    fields.folder = "s";
    dialog.SetFields(fields, true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("권한 설정"));
    EXPECT_EQ(dialog.FolderLabel()->text(), QStringLiteral("s"));
    EXPECT_TRUE(dialog.BrowseBox()->isChecked());
    EXPECT_TRUE(dialog.DownloadBox()->isChecked());
    EXPECT_FALSE(dialog.UploadBox()->isChecked());
    EXPECT_FALSE(dialog.AdultBox()->isChecked());
    EXPECT_TRUE(dialog.UserEdit()->isEnabled());
    EXPECT_FALSE(dialog.AllowAllBox()->isChecked());
    const auto edit = [&] {
        dialog.UserEdit()->setText(QStringLiteral("bob"));
        dialog.DescriptionEdit()->setText(QStringLiteral("xyz"));
        dialog.DownloadBox()->setChecked(false);
        dialog.UploadBox()->setChecked(true);
        dialog.AdultBox()->setChecked(true);
    };
    // A new row: the fields as it opened (empty, browse and download on).
    const auto opened = [&](const char* when) {
        EXPECT_TRUE(dialog.DescriptionEdit()->text().isEmpty()) << when;
        EXPECT_TRUE(dialog.BrowseBox()->isChecked()) << when;
        EXPECT_TRUE(dialog.DownloadBox()->isChecked()) << when;
        EXPECT_FALSE(dialog.UploadBox()->isChecked()) << when;
        EXPECT_FALSE(dialog.AdultBox()->isChecked()) << when;
    };
    edit();
    dialog.AllowAllBox()->click();
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("[all]"));
    EXPECT_FALSE(dialog.UserEdit()->isEnabled());
    EXPECT_TRUE(dialog.AllowAllBox()->isChecked());
    opened("ticked");
    edit();
    dialog.AllowAllBox()->click();
    EXPECT_TRUE(dialog.UserEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.UserEdit()->isEnabled());
    EXPECT_FALSE(dialog.AllowAllBox()->isChecked());
    opened("unticked");

    // An "[all]" row opens with the edit disabled and the box checked; its
    // own values come back after an untick.
    fields.userId = "[all]";
    fields.description = "공유폴더";
    fields.upload = true;
    dialog.SetFields(fields, false);
    EXPECT_FALSE(dialog.UserEdit()->isEnabled());
    EXPECT_TRUE(dialog.AllowAllBox()->isChecked());
    EXPECT_TRUE(dialog.UploadBox()->isChecked());
    dialog.DescriptionEdit()->setText(QStringLiteral("xyz"));
    dialog.UploadBox()->setChecked(false);
    dialog.AllowAllBox()->click();
    EXPECT_EQ(dialog.DescriptionEdit()->text(), QStringLiteral("공유폴더"));
    EXPECT_TRUE(dialog.UploadBox()->isChecked());
    // OK takes anything, an empty ID too, and what the fields show then.
    dialog.AdultBox()->setChecked(true);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Fields().userId, "");
    EXPECT_EQ(dialog.Fields().description, "공유폴더");
    EXPECT_EQ(RightsBits(dialog.Fields()), 1 | 2 | 4 | 8);
}

TEST_F(SettingsDlgTest, RightsChangedThroughTheDialogsFollowTheSelectedRow) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    CSettingsDlg dialog(&core, host);
    CEssentialPage& page = *dialog.Essential();
    ASSERT_EQ(page.FolderList()->topLevelItemCount(), 1);
    // Nothing selected yet: the rights buttons say what to choose.
    page.Button(7)->click();
    EXPECT_EQ(host.messages.back(), kSelectFolderForRightsText);
    page.FolderList()->setCurrentItem(page.FolderList()->topLevelItem(0));
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 1);
    WhenModal<CFolderPermDlg>([&](CFolderPermDlg* d) {
        d->UserEdit()->setText(QStringLiteral("bob"));
        d->BrowseBox()->setChecked(false);
        d->OkButton()->click();
    });
    page.Button(7)->click();
    EXPECT_EQ(host.messages.back(), kBrowseAddedOnAddText);
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), 3);
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 2);
    // Change bob's row: the dialog opens with its values.
    page.RightsList()->topLevelItem(1)->setSelected(true);
    WhenModal<CFolderPermDlg>([&](CFolderPermDlg* d) {
        EXPECT_EQ(d->UserEdit()->text(), QStringLiteral("bob"));
        EXPECT_TRUE(d->BrowseBox()->isChecked());
        EXPECT_TRUE(d->DownloadBox()->isChecked());
        d->UploadBox()->setChecked(true);
        d->OkButton()->click();
    });
    page.Button(9)->click();
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), 7);
    // Remove it after the question.
    page.RightsList()->topLevelItem(1)->setSelected(true);
    page.Button(8)->click();
    EXPECT_EQ(host.questions.back(), kAskRemoveRightText);
    EXPECT_EQ(page.RightsList()->topLevelItemCount(), 1);
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), 3); // "[all]" decides again
}

TEST_F(SettingsDlgTest, ASelectedRightsRowWithAnEmptyIdIsRemoved) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    CSettingsDlg dialog(&core, host);
    CEssentialPage& page = *dialog.Essential();
    page.FolderList()->setCurrentItem(page.FolderList()->topLevelItem(0));
    // OK with the ID left empty.
    WhenModal<CFolderPermDlg>([&](CFolderPermDlg* d) { d->OkButton()->click(); });
    page.Button(7)->click();
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 2);
    page.RightsList()->topLevelItem(1)->setSelected(true);
    const std::size_t shown = host.messages.size();
    page.Button(8)->click();
    ASSERT_EQ(host.messages.size(), shown) << host.messages.back();
    ASSERT_FALSE(host.questions.empty());
    EXPECT_EQ(host.questions.back(), kAskRemoveRightText);
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 1);
    EXPECT_EQ(g_AppDatabase.FolderRights("s")->size(), 1u);
}

TEST_F(SettingsDlgTest, ThePickersStartFolderIsCreatedOnceAndAValueTooLongForAPathIsLeftAlone) {
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kPickerKey, kPickerValue));
    EXPECT_EQ(CShareFolderDlg::PickerStartFolder(), userHome);
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kPickerKey, kPickerValue));
    const std::string tooLong(300, 'x');
    RegSetString(HKEY_CURRENT_USER, kPickerKey, kPickerValue, tooLong.c_str());
    EXPECT_EQ(CShareFolderDlg::PickerStartFolder(), userHome);
    std::string stored(400, '\0');
    std::uint32_t length = 400;
    ASSERT_EQ(RegQueryData(HKEY_CURRENT_USER, kPickerKey, kPickerValue, stored.data(), &length), 1);
    EXPECT_EQ(stored.substr(0, length), tooLong);
}

TEST_F(SettingsDlgTest, TheDialogsLabelsCarryTheirTextsLinkAndColours) {
    CSettingsDlg dialog(&core, host);
    EXPECT_EQ(dialog.ManualLink()->Text(), QStringLiteral("[클릭] 환경 설정 메뉴얼 보기"));
    EXPECT_EQ(dialog.ManualLink()->URL().toStdString(), GetWebHost() + "/guide.php?f=file");
    EXPECT_EQ(dialog.ManualLink()->CurrentColour(), QColor(0, 0, 255));
    EXPECT_GT(dialog.ManualLink()->width(), 0);
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("확인"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("취소"));
    CShareFolderDlg folder(host);
    folder.SetFields({"old", "/p", "n"}, true);
    EXPECT_TRUE(folder.NameEdit()->text().isEmpty());
    EXPECT_TRUE(folder.PathEdit()->text().isEmpty());
    folder.show();
    // The fade starts from the box colour.
    EXPECT_EQ(folder.FadeLabel()->MainText(), QStringLiteral("필수 : 폴더이름, 공유경로"));
    EXPECT_TRUE(folder.FadeLabel()->IsFading());
    EXPECT_TRUE(test::Spin([&] { return !folder.FadeLabel()->IsFading(); }, 5000));
    EXPECT_EQ(folder.FadeLabel()->CurrentMainColour(), QColor(200, 200, 250));
    folder.SetFields({"old", "/p", "n"}, false);
    EXPECT_EQ(folder.NameEdit()->text(), QStringLiteral("old"));
    EXPECT_EQ(folder.NoteEdit()->text(), QStringLiteral("n"));
    folder.close();
}

// A stored folder whose path and note hold direction and control marks:
// the dialog's fields show them by the program's rule ("�"), and OK
// writes back the path and note as they are stored, not as shown; a path
// the picker brings is shown and taken the same way, and what the person
// types over a field is taken as typed.
TEST_F(SettingsDlgTest, TheFolderDialogsFieldsShowOutsideNamesByTheRuleAndKeepThemAsTheyAre) {
    const std::string path = home->Str() + "/rtl\u202Egpj.exe\x01" "d";
    const QString shownPath = QString::fromStdString(home->Str()) + QString::fromUtf8("/rtl\uFFFDgpj.exe\uFFFDd");
    CShareFolderDlg folder(host);
    folder.SetFields({"영화", path, "a\u2066b"}, false);
    EXPECT_EQ(folder.NameEdit()->text(), QString::fromUtf8("영화"));
    EXPECT_EQ(folder.PathEdit()->text(), shownPath);
    EXPECT_EQ(folder.NoteEdit()->text(), QString::fromUtf8("a\uFFFDb"));
    folder.OkButton()->click();
    ASSERT_EQ(folder.result(), QDialog::Accepted) << (host.messages.empty() ? "" : host.messages.back());
    EXPECT_EQ(folder.Fields().name, "영화");
    EXPECT_EQ(folder.Fields().path, path);
    EXPECT_EQ(folder.Fields().note, "a\u2066b");

    // The picker's answer, and a name typed anew.
    host.chosen.push_back(path);
    folder.SetFields({}, true);
    folder.NameEdit()->setText(QStringLiteral("typed"));
    folder.FolderButton()->click();
    EXPECT_EQ(folder.PathEdit()->text(), shownPath);
    folder.OkButton()->click();
    ASSERT_EQ(folder.result(), QDialog::Accepted);
    EXPECT_EQ(folder.Fields().name, "typed");
    EXPECT_EQ(folder.Fields().path, path);

    // The rights dialog: the folder's name and a stored ID the same way.
    CFolderPermDlg rights;
    CRightsFields fields;
    fields.folder = "rtl\u202Egpj.exe";
    fields.userId = "b\u202Eob";
    rights.SetFields(fields, false);
    EXPECT_EQ(rights.FolderLabel()->text(), QString::fromUtf8("rtl\uFFFDgpj.exe"));
    EXPECT_EQ(rights.UserEdit()->text(), QString::fromUtf8("b\uFFFDob"));
    rights.OkButton()->click();
    EXPECT_EQ(rights.Fields().userId, "b\u202Eob");
    EXPECT_EQ(rights.Fields().folder, "rtl\u202Egpj.exe");
}

namespace {

// Enter, as the keyboard sends it, to the widget that has the focus (the
// dialog's own handling sees it when the widget passes it on).
void PressEnter(QWidget* dialog, int key = Qt::Key_Return) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

// Enter presses the default button (OK) from a field and a check box;
// Enter in the notice text is a new line; Escape cancels.
TEST_F(SettingsDlgTest, EnterPressesTheDefaultButtonInTheSettingsAndRightsDialogs) {
    {
        CSettingsDlg dialog(&core, host);
        dialog.show();
        dialog.Essential()->Description()->setFocus();
        dialog.Essential()->Description()->setText(QStringLiteral("엔터 서버"));
        PressEnter(&dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        std::string name;
        g_AppDatabase.GetServerName(&name);
        EXPECT_EQ(name, "엔터 서버");
    }
    {
        CSettingsDlg dialog(&core, host, 3);
        dialog.show();
        QPlainTextEdit* text = dialog.Notice()->findChild<QPlainTextEdit*>(QStringLiteral("noticeText"));
        ASSERT_NE(text, nullptr);
        dialog.Notice()->findChild<QCheckBox*>()->setChecked(true);
        dialog.Notice()->OnShowNoticeClicked();
        text->setFocus();
        text->setPlainText(QStringLiteral("a"));
        text->moveCursor(QTextCursor::End);
        PressEnter(&dialog);
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the notice text closed the dialog";
        EXPECT_EQ(text->toPlainText(), QStringLiteral("a\n"));
        // From a check box, with the keypad's Enter: OK.
        dialog.Notice()->findChild<QCheckBox*>()->setFocus();
        PressEnter(&dialog, Qt::Key_Enter);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
    for (const bool fromBox : {false, true}) {
        CFolderPermDlg dialog;
        CRightsFields fields;
        fields.folder = "s";
        dialog.SetFields(fields, true);
        dialog.show();
        dialog.UserEdit()->setText(QStringLiteral("bob"));
        if (fromBox)
            dialog.UploadBox()->setFocus();
        else
            dialog.UserEdit()->setFocus();
        PressEnter(&dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << fromBox;
        EXPECT_EQ(dialog.Fields().userId, "bob") << fromBox;
    }
    CFolderPermDlg dialog;
    dialog.show();
    dialog.UserEdit()->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.UserEdit(), &escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The shared-folder dialog takes Enter from its fields as its default
// button (추가) and Escape as its cancel, like the dialogs above.
TEST_F(SettingsDlgTest, EnterAddsInTheSharedFolderDialogAndEscapeCancels) {
    const std::string shared = home->Str() + "/entered";
    std::filesystem::create_directories(shared);
    for (const bool fromNote : {false, true}) {
        CShareFolderDlg folder(host);
        folder.SetFields({"", shared, ""}, false);
        folder.show();
        folder.NameEdit()->setText(QStringLiteral("엔터 폴더"));
        if (fromNote)
            folder.NoteEdit()->setFocus();
        else
            folder.NameEdit()->setFocus();
        PressEnter(&folder, fromNote ? Qt::Key_Enter : Qt::Key_Return);
        EXPECT_EQ(folder.result(), QDialog::Accepted) << fromNote;
        EXPECT_FALSE(folder.isVisible()) << fromNote;
        EXPECT_EQ(folder.Fields().name, "엔터 폴더") << fromNote;
        EXPECT_EQ(folder.Fields().path, shared) << fromNote;
    }
    {
        // Enter without a path: the dialog's own message, and it stays open.
        CShareFolderDlg folder(host);
        folder.SetFields({}, true);
        folder.show();
        folder.NameEdit()->setText(QStringLiteral("이름만"));
        folder.NameEdit()->setFocus();
        const size_t shown = host.messages.size();
        PressEnter(&folder);
        EXPECT_TRUE(folder.isVisible());
        EXPECT_EQ(host.messages.size(), shown + 1);
        folder.close();
    }
    CShareFolderDlg folder(host);
    folder.SetFields({"old", shared, "n"}, false);
    folder.show();
    folder.NameEdit()->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(folder.NameEdit(), &escape);
    EXPECT_EQ(folder.result(), QDialog::Rejected);
    EXPECT_FALSE(folder.isVisible());
}

namespace {

// What of a page does not fit at its size: a child outside its parent, a
// wrapped text shorter than its lines need, a control smaller than its
// smallest size. Empty when everything reads whole.
std::string CutParts(QWidget* page) {
    std::string faults;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || !w->parentWidget())
            continue;
        // A list's header and bars are placed by the list itself.
        bool inList = false;
        for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
            inList = inList || qobject_cast<QAbstractScrollArea*>(up);
        if (inList)
            continue;
        const std::string name = (w->metaObject()->className() + std::string(" ") +
                                  (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() :
                                   qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text() :
                                                                         w->objectName())
                                      .toStdString());
        if (!QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry()))
            faults += "outside its parent: " + name + "\n";
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() &&
                                                    label->height() < label->heightForWidth(label->width()))
            faults += "wrapped text cut: " + name + "\n";
        const QSize least = w->minimumSizeHint();
        if (least.isValid() && !qobject_cast<QLabel*>(w) &&
            (w->width() < least.width() || w->height() < least.height()))
            faults += "smaller than it can be: " + name + "\n";
    }
    return faults;
}

} // namespace

// At the dialog's smallest size every page reads whole, whichever page was
// shown first (the two-line port hint on 접속 설정 too), and no page that
// was never shown has been built by the measuring.
TEST_F(SettingsDlgTest, AtItsSmallestSizeEveryPageReadsWhole) {
    for (int first = 0; first < 4; ++first) {
        CSettingsDlg dialog(&core, host, first);
        dialog.show();
        const QSize smallest = dialog.minimumSize();
        for (int other = 0; other < 4; ++other) {
            if (other != first) {
                EXPECT_EQ(dialog.Tabs()->widget(other)->findChildren<QWidget*>().size(), 0) << first << other;
            }
        }
        dialog.resize(1, 1);
        QApplication::processEvents();
        ASSERT_EQ(dialog.size(), smallest);
        for (int index : {first, 0, 1, 2, 3}) {
            dialog.Tabs()->setCurrentIndex(index);
            QApplication::processEvents();
            // Shown pages never raise the smallest size afterwards.
            EXPECT_EQ(dialog.minimumSize(), smallest) << first << " " << index;
            dialog.resize(1, 1);
            QApplication::processEvents();
            EXPECT_EQ(CutParts(dialog.Tabs()->currentWidget()), "") << "first " << first << ", page " << index;
        }
    }
}

// The notice's line breaks: the edit shows a stored CR LF as one break; the
// preview, the store and the engine's copy for visitors get CR LF (the
// visitor's popup shows only that as a line break), also for a notice an
// older dialog stored with LF alone; the typing limit counts each break as
// its two bytes and never keeps half of one.
TEST_F(SettingsDlgTest, TheNoticeGoesWithCrLfLineBreaks) {
    g_AppDatabase.SetBringMessage(1);
    g_AppDatabase.SetMessage("old\nstored");
    LoadEngineSettings(g_AppDatabase, nullptr);
    EXPECT_EQ(g_strWelcomeMessage.Get(), "old\r\nstored");
    g_AppDatabase.SetMessage("kept\r\nline");
    CSettingsDlg dialog(&core, host, 3);
    CNoticePage& page = *dialog.Notice();
    EXPECT_EQ(page.Text()->toPlainText(), QStringLiteral("kept\nline"));
    page.Text()->setPlainText(QStringLiteral("first\nsecond\n\nthird"));
    page.PreviewButton()->click();
    ASSERT_FALSE(host.previews.empty());
    EXPECT_EQ(host.previews.back(), "first\r\nsecond\r\n\r\nthird");
    dialog.OkButton()->click();
    std::string stored;
    g_AppDatabase.GetMessage(&stored);
    EXPECT_EQ(stored, "first\r\nsecond\r\n\r\nthird");
    EXPECT_EQ(g_strWelcomeMessage.Get(), stored);

    CSettingsDlg again(&core, host, 3);
    again.Notice()->Text()->setPlainText(QString(1998, QLatin1Char('a')) + QStringLiteral("\nb"));
    EXPECT_EQ(again.Notice()->Text()->toPlainText(), QString(1998, QLatin1Char('a')));
    again.Notice()->Text()->setPlainText(QString(1996, QLatin1Char('a')) + QStringLiteral("\nbcd"));
    EXPECT_EQ(again.Notice()->Text()->toPlainText(), QString(1996, QLatin1Char('a')) + QStringLiteral("\nb"));
}
