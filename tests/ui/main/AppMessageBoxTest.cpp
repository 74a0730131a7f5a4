// Every message box of the program carries the application's title as its
// caption and shows its text as plain text, whichever window opens it: the
// boxes of the windows are opened the way a user's action opens them and
// read while they are up.

#include "controls/skin/AppMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QFontMetrics>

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


// The boxes' buttons read as the program words them, whatever translations
// are installed (the tests install none, so the toolkit's own words would
// show): "확인", "취소", "예(Y)", "아니요(N)". Each box is wide enough for its
// whole caption in the window manager's title bar: at least the caption in
// the bold title font with a margin, and the title buttons' room.
TEST_F(AppMessageBoxTest, ButtonsReadInKoreanAndTheBoxHoldsItsWholeCaption) {
    struct Case {
        const char* opener;
        std::function<void()> open;
        QStringList buttons;
    };
    CGuiQuestions questions;
    const Case cases[] = {
        {"OK", [] { ShowAppMessage(nullptr, QStringLiteral("짧다")); }, {QStringLiteral("확인")}},
        {"yes/no", [] { AskAppYesNo(nullptr, QStringLiteral("예?")); },
         {QStringLiteral("예(&Y)"), QStringLiteral("아니요(&N)")}},
        {"engine question, yes/no/cancel", [&] { questions.Ask("이어받을까요?", EButtons::YesNoCancel); },
         {QStringLiteral("예(&Y)"), QStringLiteral("아니요(&N)"), QStringLiteral("취소")}},
        {"OK/cancel",
         [] { ExecAppMessageBox(QMessageBox::Warning, QStringLiteral("a"), QMessageBox::Ok | QMessageBox::Cancel, nullptr); },
         {QStringLiteral("확인"), QStringLiteral("취소")}},
        {"a box made elsewhere, buttons set after",
         [] {
             QMessageBox box(QMessageBox::Question, QString::fromUtf8(kAppTitle), QStringLiteral("종료?"),
                             QMessageBox::NoButton);
             DressAppMessageBox(box);
             box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
             box.setIconPixmap(QPixmap(32, 32));
             box.exec();
         },
         {QStringLiteral("예(&Y)"), QStringLiteral("아니요(&N)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        BoxReader reader;
        c.open();
        reader.WaitFor(1);
        ASSERT_EQ(reader.seen.size(), 1u);
        QStringList shown = reader.seen[0].buttons;
        QStringList wanted = c.buttons;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(reader.seen[0].caption);
        EXPECT_GE(reader.seen[0].width, CaptionRoomWidth(reader.seen[0].caption, QApplication::font()));
        // More than the caption alone, by at least four title buttons.
        EXPECT_GE(reader.seen[0].width, caption + 4 * 20);
    }
}

// A longer caption widens the box with it.
TEST_F(AppMessageBoxTest, TheBoxFollowsItsCaptionsWidth) {
    const QString longer = QStringLiteral("벨로다 2.01 (Build 501) - 아주 긴 제목이 붙은 상자");
    BoxReader reader;
    ShowAppMessage(nullptr, QStringLiteral("짧다"));
    QApplication::setApplicationName(longer);
    ShowAppMessage(nullptr, QStringLiteral("짧다"));
    reader.WaitFor(2);
    ASSERT_EQ(reader.seen.size(), 2u);
    EXPECT_EQ(reader.seen[1].caption, longer);
    EXPECT_GE(reader.seen[1].width, CaptionRoomWidth(longer, QApplication::font()));
    EXPECT_GT(reader.seen[1].width, reader.seen[0].width);
}

} // namespace
