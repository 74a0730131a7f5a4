// Every message box of the program carries the application's title as its
// caption and shows its text as plain text, whichever window opens it: the
// boxes of the windows are opened the way a user's action opens them and
// read while they are up.

#include "controls/skin/AppMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/qt/BoxReader.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/LinkStatic.h"
#include "controls/skin/WebLink.h"
#include "ui/friends/UserEntryDlg.h"
#include "ui/login/MessageBoxHook.h"
#include "ui/main/GuiQuestions.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/settings/SettingsHost.h"

using namespace velodar;
using velodar::test::BoxReader;

namespace {

class ExposedHtmlStatic : public CHtmlStatic {
public:
    using CHtmlStatic::ReportError;
};
class ExposedLinkStatic : public CLinkStatic {
public:
    using CLinkStatic::ReportError;
};

class AppMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = QApplication::applicationName();
        QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    }
    void TearDown() override { QApplication::setApplicationName(m_before); }

    // Runs the event loop until a box was read (or a bound passes).

private:
    QString m_before;
};

TEST_F(AppMessageBoxTest, EveryWindowsBoxCarriesTheApplicationsTitle) {
    struct Case {
        const char* opener;
        std::function<void(QWidget* owner)> open;
        const char* text;
    };
    CGuiQuestions questions;
    CSettingsDesktopHost settings;
    const Case cases[] = {
        {"engine question, OK", [&](QWidget*) { questions.Ask("덮어쓸까요?", EButtons::Ok); }, "덮어쓸까요?"},
        {"engine question, yes/no/cancel",
         [&](QWidget*) { questions.Ask("이어받을까요?", EButtons::YesNoCancel); }, "이어받을까요?"},
        {"settings message", [&](QWidget* w) { settings.ShowMessage(w, "목록의 갱신합니다."); },
         "목록의 갱신합니다."},
        {"settings question", [&](QWidget* w) { settings.AskYesNo(w, "삭제할까요?"); }, "삭제할까요?"},
        {"login dialogs", [](QWidget* w) { ShowDialogMessage(w, QStringLiteral("<b>아이디</b>")); },
         "<b>아이디</b>"},
        {"note dialog",
         [](QWidget* w) {
             // No recipient: the dialog refuses to send, in a box of its own.
             auto* dlg = new CNoteSendDlg(NOTE_NEW, "", "안녕", {}, w);
             dlg->show();
             dlg->Send();
         },
         kNoteNoUserIdText},
        {"friend add dialog",
         [](QWidget* w) {
             CUserIdDlg dlg(CUserIdDlg::Add, {}, w);
             dlg.accept();
         },
         nullptr},
        {"html label", [](QWidget* w) { ExposedHtmlStatic label; label.setParent(w); label.ReportError(2); }, nullptr},
        {"link label", [](QWidget* w) { ExposedLinkStatic label; label.setParent(w); label.ReportError(2); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        QWidget owner;
        owner.show();
        BoxReader reader;
        c.open(&owner);
        reader.WaitFor(1);
        ASSERT_EQ(reader.seen.size(), 1u);
        EXPECT_EQ(reader.seen[0].caption.toStdString(), kAppTitle);
        EXPECT_EQ(reader.seen[0].format, Qt::PlainText);
        if (c.text) {
            EXPECT_EQ(reader.seen[0].text.toStdString(), c.text);
        }
    }
}

// The one place follows the name the program gave itself, not a name of
// its own.
TEST_F(AppMessageBoxTest, TheCaptionIsTheNameTheProgramGaveItself) {
    QApplication::setApplicationName(QStringLiteral("다른 이름"));
    BoxReader reader;
    AskAppYesNo(nullptr, QStringLiteral("a"));
    std::unique_ptr<QMessageBox> box(NewAppMessageBox(QMessageBox::Information, QStringLiteral("b"),
                                                      QMessageBox::Ok, nullptr));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("다른 이름"));
    ASSERT_EQ(reader.seen.size(), 1u);
    EXPECT_EQ(reader.seen[0].caption, QStringLiteral("다른 이름"));
}

// A click on a link label where no browser opens the address: the
// program says so in Korean, in its own box (with its title), and the
// label stays unvisited.
TEST_F(AppMessageBoxTest, ALinkWithNoBrowserIsToldInKoreanInTheProgramsBox) {
    WebLink::SetOpener([](const QUrl&) { return false; });
    CLinkStatic label(QStringLiteral("[클릭] 환경 설정 메뉴얼 보기"));
    label.SetURL(QStringLiteral("http://127.0.0.1:9/guide.php?f=file"));
    label.Attach();
    label.resize(200, 20);
    label.show();
    BoxReader reader;
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, label.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    QApplication::sendEvent(&label, &release);
    reader.WaitFor(1);
    WebLink::SetOpener({});
    ASSERT_EQ(reader.seen.size(), 1u);
    EXPECT_EQ(reader.seen[0].caption.toStdString(), kAppTitle);
    EXPECT_EQ(reader.seen[0].text, QStringLiteral("링크를 열 수 없습니다:\n\n이 주소를 열 수 있는 프로그램(웹 브라우저)이 없습니다."));
    EXPECT_FALSE(reader.seen[0].text.contains(QStringLiteral("Unable")));
    EXPECT_FALSE(label.IsVisited());
}

} // namespace
