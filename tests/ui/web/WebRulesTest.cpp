/*
 * Checks the web layer's rules that need no live engine. It covers where a new window's address
 * goes and which link words of the home status text become commands. It also covers the status
 * markup for each connection state, the web page window's size and caption, the login form's
 * encoded body, and the text taken from a program link. Most tests walk a table of inputs against
 * expected results and tag each failing expectation with its input, so one run reports every wrong
 * row.
 */
#include <gtest/gtest.h>

#include "ui/web/WebRules.h"

namespace velodar {
namespace {

// The popup words are matched case-sensitively anywhere in the address, even in the query, while
// the scheme is matched without regard to case: HTTPS with perboard_app.php goes to the popup, but
// PERBOARD_APP in the path does not.
TEST(NewWindowTarget, BoardAndPointPagesGoToThePopupOtherWebPagesToTheDesktop) {
    const struct {
        const char* url;
        ENewWindow target;
    } cases[] = {
        {"https://www.velodar.co.kr/perboard/perboard_app.php?ruid=bob", ENewWindow::Popup},
        {"http://127.0.0.1:8080/point/pointbuy_step2_card.php", ENewWindow::Popup},
        {"http://127.0.0.1/pointbuy_step2_", ENewWindow::Popup},
        {"http://host/x?next=pointbuy_step2_x", ENewWindow::Popup},
        {"HTTPS://host/perboard_app.php", ENewWindow::Popup},
        // Exact words: another case or a near name is an ordinary page.
        {"http://host/PERBOARD_APP.php", ENewWindow::Desktop},
        {"http://host/pointbuy_step1_x.php", ENewWindow::Desktop},
        {"https://www.example.org/news.html", ENewWindow::Desktop},
        {"http://host/", ENewWindow::Desktop},
        // Nothing but http and https leaves the program.
        {"file:///etc/passwd", ENewWindow::Refused},
        {"file:///tmp/perboard_app.php", ENewWindow::Refused},
        {"javascript:alert(1)", ENewWindow::Refused},
        {"data:text/html,pointbuy_step2_", ENewWindow::Refused},
        {"ftp://host/file", ENewWindow::Refused},
        {"vel:vel%3A%2F%2F%7Cserver%7Cbob%7C%2F", ENewWindow::Refused},
        {"", ENewWindow::Refused},
    };
    // Each string goes through QUrl as UTF-8, so the empty row gives an empty QUrl, which must be
    // refused.
    for (const auto& c : cases)
        EXPECT_EQ(NewWindowTarget(QUrl(QString::fromUtf8(c.url))), c.target) << c.url;
}

// A word must equal a command exactly, with no case folding and no trimming. REFRESHPOINT is the
// one word that depends on the login state: while logged out it gives None.
TEST(StatusCommand, ExactWordsOnlyAndNoPointRefreshWhileLoggedOut) {
    const struct {
        const char* word;
        bool loggedIn;
        EStatusCommand command;
    } cases[] = {
        {"START", false, EStatusCommand::Connect},
        {"START", true, EStatusCommand::Connect},
        {"STOP", true, EStatusCommand::Disconnect},
        {"STOP", false, EStatusCommand::Disconnect},
        {"LOG", false, EStatusCommand::OpenLogFolder},
        {"CONFIG", false, EStatusCommand::OpenSettings},
        {"REFRESHPOINT", true, EStatusCommand::RefreshPoints},
        {"REFRESHPOINT", false, EStatusCommand::None},
        {"start", false, EStatusCommand::None},
        {"Stop", true, EStatusCommand::None},
        {"log", false, EStatusCommand::None},
        {"config", false, EStatusCommand::None},
        {"refreshpoint", true, EStatusCommand::None},
        {" START", false, EStatusCommand::None},
        {"START ", false, EStatusCommand::None},
        {"", false, EStatusCommand::None},
        {"EXIT", true, EStatusCommand::None},
    };
    // The logged-in flag is streamed with the word, so a failing row names both inputs.
    for (const auto& c : cases)
        EXPECT_EQ(StatusCommand(QString::fromUtf8(c.word), c.loggedIn), c.command)
            << c.word << " loggedIn=" << c.loggedIn;
}

// States 0, 1 and 2 each give their own markup. Any other value, above or below that range, gives
// an empty string.
TEST(HomeStatusText, TheThreeStatesAndNothingElse) {
    const QString off = HomeStatusText(0);
    EXPECT_TRUE(off.startsWith(QString::fromUtf8(
        "<A HREF=APP:START><font color=\"#000000\" ><b>★서버에 연결해야 사용하실 수 있습니다.</B></font></A>")));
    // The disconnected text still offers settings and the log folder, yet it carries no point
    // refresh link.
    EXPECT_TRUE(off.contains(QStringLiteral("APP:CONFIG")));
    EXPECT_TRUE(off.contains(QStringLiteral("APP:LOG")));
    EXPECT_FALSE(off.contains(QStringLiteral("APP:REFRESHPOINT")));
    const QString on = HomeStatusText(1);
    EXPECT_TRUE(on.contains(QString::fromUtf8("<A HREF=APP:STOP><font color=\"#0033FF\"><b>접속종료</b></font></A>")));
    EXPECT_TRUE(on.contains(QString::fromUtf8(
        "<A HREF=APP:REFRESHPOINT><font color=\"#0033dd\" size=\"+5\"><b>포인트 정보 갱신</b></font></A>")));
    EXPECT_FALSE(on.contains(QStringLiteral("APP:START")));
    // The connecting state is compared as the whole string, so it carries no link at all.
    EXPECT_EQ(HomeStatusText(2),
              QString::fromUtf8("<font color=\"#000000\"><B>현재 접속 시도 중입니다. 잠시만 기다려 주십시오.</B></font>"));
    EXPECT_TRUE(HomeStatusText(3).isEmpty());
    EXPECT_TRUE(HomeStatusText(-1).isEmpty());
}

// Only mode 0 gets the 810 by 550 window; mode 1 and negative modes both get 550 by 500.
TEST(WebPageWindow, SizeByModeAndCaption) {
    EXPECT_EQ(WebPageWindowSize(0), QSize(810, 550));
    EXPECT_EQ(WebPageWindowSize(1), QSize(550, 500));
    EXPECT_EQ(WebPageWindowSize(-1), QSize(550, 500));
    // The caption puts the program's name and a dash before the title. The next check shows the
    // title is inserted verbatim: a %1 or markup in it is neither filled in nor interpreted.
    EXPECT_EQ(WebPageCaption(QStringLiteral("HELP")), QString::fromUtf8("벨로다 - HELP"));
    // A title with a place marker stays as it is.
    EXPECT_EQ(WebPageCaption(QStringLiteral("%1 <b>")), QString::fromUtf8("벨로다 - %1 <b>"));
}

// Both values are percent-encoded from their bytes: &, =, +, % and space become escapes, so
// "a&userpw=x" stays a single userid value. A space becomes %20, not +.
TEST(LoginFormBody, EveryValueEncodedFromItsWireBytes) {
    EXPECT_EQ(LoginFormBody("alice", "secret12"), QByteArray("userid=alice&userpw=secret12"));
    // Characters of the form's syntax cannot add fields.
    EXPECT_EQ(LoginFormBody("a&userpw=x", "p=1&q +%"),
              QByteArray("userid=a%26userpw%3Dx&userpw=p%3D1%26q%20%2B%25"));
    // Korean IDs go out as their CP949 bytes ("가" is B0 A1).
    EXPECT_EQ(LoginFormBody("가", "x"), QByteArray("userid=%B0%A1&userpw=x"));
}

TEST(ProgramLinkText, OnlyProgramLinksOfTheScheme) {
    const struct {
        const char* url;
        const char* text;
    } cases[] = {
        {"vel:vel%3A%2F%2F%7Cserver%7Cbob%7C%2F", "vel://|server|bob|/"},
        {"vel:VEL%3A%2F%2F%7Cserver%7Cbob%7C%2F", "VEL://|server|bob|/"},
        {"vel:vel%3A%2F%2F%7Cserver%7C%EA%B0%80%EB%82%98%7C%2F", "vel://|server|가나|/"},
        {"vel:vel%3A%2F%2F%7Cfile%7Cbob%7C%5Cs%7Ca%20b.avi%7C10%7C%2F", "vel://|file|bob|\\s|a b.avi|10|/"},
        {"vel:forged", ""},
        {"vel:", ""},
        {"vel:http%3A%2F%2Fhost%2F", ""},
        {"http://host/vel%3A%2F%2F%7Cserver%7Cbob%7C%2F", ""},
    };
    // The result is a QByteArray, so each expected text is compared as bytes; the Korean row
    // therefore checks its UTF-8 bytes.
    for (const auto& c : cases)
        EXPECT_EQ(ProgramLinkText(QUrl(QString::fromUtf8(c.url))), QByteArray(c.text)) << c.url;
}

} // namespace
} // namespace velodar
