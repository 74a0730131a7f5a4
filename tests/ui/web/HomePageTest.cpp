/*
 * Checks the home tab in three layers, with FakeBrowser standing in for the web engine and
 * recorders that turn each action into a string. CHomePresenter maps toolbar ids, status words and
 * new-window addresses to browser calls or IHomeActions calls. CHomeTabDlg wires the browser's
 * signals to its title label, history buttons and status line, running status words only once
 * control is back in the event loop and reporting to a RecordingHost. CAdvertWindow posts its page
 * when first shown and once more only after window moves have settled for kSettleMs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMoveEvent>

#include <chrono>
#include <thread>

#include "FakeBrowser.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/SkinButton.h"
#include "engine/update/UpdateVersions.h"
#include "support/qt/RecordingHost.h"
#include "ui/web/AdvertWindow.h"
#include "ui/web/HomePage.h"
#include "ui/web/HomePresenter.h"
#include "support/qt/PumpEvents.h"

namespace velodar {
namespace {

using test::Pump;

using test::FakeBrowser;
using test::FakeNewWindow;

// Each action is appended as a short string; LoggedIn returns loggedIn, which tests set to gate
// REFRESHPOINT.
class RecordingActions : public IHomeActions {
public:
    void Connect() override { calls.push_back("connect"); }
    void Disconnect() override { calls.push_back("disconnect"); }
    void OpenSettings() override { calls.push_back("settings"); }
    void OpenLogFolder() override { calls.push_back("log"); }
    void RefreshPoints() override { calls.push_back("points"); }
    void OpenHelp() override { calls.push_back("help"); }
    // Records only the request's address; the request is never opened in a browser.
    void OpenPopup(INewWindowRequest& request) override {
        calls.push_back("popup " + request.Url().toString().toStdString());
    }
    void OpenInDesktop(const QUrl& url) override { calls.push_back("desktop " + url.toString().toStdString()); }
    void OpenProgramLink(const QByteArray& text) override { calls.push_back("link " + text.toStdString()); }
    bool LoggedIn() const override { return loggedIn; }
    bool loggedIn = false;
    std::vector<std::string> calls;
};

// Expected addresses are built from GetWebHost(), so they follow whatever host it returns.
std::string Host() { return GetWebHost(); }

// Each id gets a fresh presenter; kHome navigates to the host root, kHelp reaches only the actions
// as help, and the unknown id 4242 does nothing at all.
TEST(HomePresenter, ToolbarCommandsReachTheBrowser) {
    const struct {
        int id;
        std::string call;
    } cases[] = {
        {CHomePresenter::kBack, "back"},
        {CHomePresenter::kForward, "forward"},
        {CHomePresenter::kStop, "stop"},
        {CHomePresenter::kRefresh, "reload"},
        {CHomePresenter::kHome, "navigate " + Host() + "/"},
        {CHomePresenter::kHelp, ""},
        {4242, ""},
    };
    for (const auto& c : cases) {
        FakeBrowser browser;
        RecordingActions actions;
        CHomePresenter presenter(browser, actions);
        presenter.OnButton(c.id);
        if (c.call.empty())
            EXPECT_TRUE(browser.calls.empty()) << c.id;
        else
            EXPECT_EQ(browser.calls, std::vector<std::string>{c.call}) << c.id;
        EXPECT_EQ(actions.calls, c.id == CHomePresenter::kHelp ? std::vector<std::string>{"help"}
                                                                 : std::vector<std::string>{})
            << c.id;
    }
}

// Start navigates to the root; OpenLogin posts the credentials in the body, escaping & so pw&1
// becomes pw%261, and the address keeps no query.
TEST(HomePresenter, StartsOnTheRootPageAndPostsTheLoginWithoutAQuery) {
    FakeBrowser browser;
    RecordingActions actions;
    CHomePresenter presenter(browser, actions);
    presenter.Start();
    presenter.OpenLogin("alice", "pw&1");
    ASSERT_EQ(browser.calls.size(), 2u);
    EXPECT_EQ(browser.calls[0], "navigate " + Host() + "/");
    EXPECT_EQ(browser.calls[1], "post " + Host() + "/loginProc.php userid=alice&userpw=pw%261");
    EXPECT_EQ(browser.Url().query(), QString());
}

// Words match case-sensitively, so start and refreshpoint do nothing; REFRESHPOINT runs only when
// logged in, and an empty word runs nothing.
TEST(HomePresenter, StatusWordsRunTheirCommands) {
    const struct {
        const char* word;
        bool loggedIn;
        std::vector<std::string> calls;
    } cases[] = {
        {"START", false, {"connect"}},      {"STOP", true, {"disconnect"}},
        {"LOG", false, {"log"}},            {"CONFIG", true, {"settings"}},
        {"REFRESHPOINT", true, {"points"}}, {"REFRESHPOINT", false, {}},
        {"refreshpoint", true, {}},         {"start", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        FakeBrowser browser;
        RecordingActions actions;
        actions.loggedIn = c.loggedIn;
        CHomePresenter presenter(browser, actions);
        presenter.OnStatusCommand(QString::fromUtf8(c.word));
        EXPECT_EQ(actions.calls, c.calls) << c.word;
    }
}

// The board and point-purchase paths open as popups whatever the host, other http(s) addresses go
// to the desktop browser, file: and javascript: addresses are dropped, and the page's own browser
// is never asked to load them.
TEST(HomePresenter, NewWindowsByTheirAddress) {
    const struct {
        const char* url;
        std::string call;
    } cases[] = {
        {"http://127.0.0.1/perboard/perboard_app.php?id=3", "popup http://127.0.0.1/perboard/perboard_app.php?id=3"},
        {"https://host/pointbuy_step2_card.php", "popup https://host/pointbuy_step2_card.php"},
        {"https://example.org/", "desktop https://example.org/"},
        {"file:///etc/passwd", ""},
        {"javascript:void(0)", ""},
    };
    for (const auto& c : cases) {
        FakeBrowser browser;
        RecordingActions actions;
        CHomePresenter presenter(browser, actions);
        FakeNewWindow request(QString::fromUtf8(c.url));
        presenter.OnNewWindow(request);
        EXPECT_EQ(actions.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.url;
        EXPECT_TRUE(browser.calls.empty());
    }
}

// The CHomeCommands form of the recorder; the lambdas capture this, so the record must outlive the
// page, which holds because each test declares it first.
struct HomeRecord {
    std::vector<std::string> calls;
    bool loggedIn = false;
    CHomeCommands Commands() {
        CHomeCommands c;
        c.connect = [this] { calls.push_back("connect"); };
        c.disconnect = [this] { calls.push_back("disconnect"); };
        c.openSettings = [this] { calls.push_back("settings"); };
        c.openProgramLink = [this](const QByteArray& t) { calls.push_back("link " + t.toStdString()); };
        c.requestBalance = [this] { calls.push_back("balance"); };
        c.openInDesktop = [this](const QUrl& u) { calls.push_back("desktop " + u.toString().toStdString()); };
        c.loggedIn = [this] { return loggedIn; };
        return c;
    }
};

// Construction navigates to the root and shows Welcome !; titles are plain text, so markup appears
// literally.
TEST(HomePage, TitlesArePlainTextAndHistoryButtonsFollowTheBrowser) {
    test::RecordingHost host;
    HomeRecord record;
    FakeBrowser browser;
    CHomeTabDlg page(host, record.Commands(), &browser);
    EXPECT_EQ(browser.calls.front(), "navigate " + Host() + "/");
    EXPECT_EQ(page.TitleLabel()->text(), QStringLiteral("Welcome !"));
    emit browser.titleChanged(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(page.TitleLabel()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(page.TitleLabel()->textFormat(), Qt::PlainText);

    CSkinButton* back = page.ToolButton(CHomePresenter::kBack);
    CSkinButton* forward = page.ToolButton(CHomePresenter::kForward);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    // Only back and forward follow historyChanged; each takes its own flag.
    browser.SetHistory(true, false);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    browser.SetHistory(false, true);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    // The other buttons are never disabled by the history.
    EXPECT_TRUE(page.ToolButton(CHomePresenter::kStop)->isEnabled());
    EXPECT_TRUE(page.ToolButton(CHomePresenter::kHome)->isEnabled());
}

// An appCommand signal only queues the word; Pump runs the event loop until the predicate holds,
// so the action runs after the emit returns.
TEST(HomePage, StatusWordsRunAfterTheClickReturns) {
    test::RecordingHost host;
    HomeRecord record;
    FakeBrowser browser;
    CHomeTabDlg page(host, record.Commands(), &browser);
    EXPECT_EQ(page.StatusLine()->Text(), HomeStatusText(0));
    emit page.StatusLine()->appCommand(QStringLiteral("START"));
    EXPECT_TRUE(record.calls.empty()) << "ran inside the click";
    ASSERT_TRUE(Pump([&] { return !record.calls.empty(); }));
    EXPECT_EQ(record.calls, std::vector<std::string>{"connect"});

    // REFRESHPOINT while logged out does nothing and logs nothing.
    record.calls.clear();
    emit page.StatusLine()->appCommand(QStringLiteral("REFRESHPOINT"));
    // Two passes give any queued call the chance to run before asserting nothing happened.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(record.calls.empty());
    EXPECT_TRUE(host.calls.empty());

    record.loggedIn = true;
    emit page.StatusLine()->appCommand(QStringLiteral("REFRESHPOINT"));
    ASSERT_TRUE(Pump([&] { return !record.calls.empty(); }));
    EXPECT_EQ(record.calls, std::vector<std::string>{"balance"});
    // Logged in, REFRESHPOINT both asks for the balance and writes kRefreshPointText to the host
    // log at level 2.
    EXPECT_EQ(host.calls, std::vector<std::string>{std::string("log 2 ") + kRefreshPointText});

    host.calls.clear();
    emit page.StatusLine()->appCommand(QStringLiteral("LOG"));
    ASSERT_TRUE(Pump([&] { return !host.calls.empty(); }));
    ASSERT_EQ(host.calls.size(), 1u);
    // LOG asks the host to open a path containing /Log.
    EXPECT_EQ(host.calls[0].rfind("open ", 0), 0u);
    EXPECT_NE(host.calls[0].find("/Log"), std::string::npos);

    page.SetStatus(1);
    EXPECT_EQ(page.StatusLine()->Text(), HomeStatusText(1));
    // A status index with no text gives an empty line.
    page.SetStatus(7);
    EXPECT_TRUE(page.StatusLine()->Text().isEmpty());
}

// The help button goes to the host's web window rather than the actions; program links pass
// through byte for byte, and an outside new window is sent to the desktop without being opened in
// any browser.
TEST(HomePage, HelpButtonAndProgramLinksGoToTheWindow) {
    test::RecordingHost host;
    HomeRecord record;
    FakeBrowser browser;
    CHomeTabDlg page(host, record.Commands(), &browser);
    page.ToolButton(CHomePresenter::kHelp)->click();
    EXPECT_EQ(host.calls, std::vector<std::string>{"web HELP /help/menual1.php"});
    emit browser.programLinkClicked(QByteArray("vel://|server|가나|/"));
    EXPECT_EQ(record.calls, std::vector<std::string>{"link vel://|server|가나|/"});
    FakeNewWindow other(QStringLiteral("https://example.org/a"));
    emit browser.newWindowRequested(other);
    EXPECT_EQ(record.calls.back(), "desktop https://example.org/a");
    EXPECT_EQ(other.openedIn, nullptr);
}

TEST(HomePage, ToolbarSitsOnTheBannerAndTheHelpButtonKeepsToTheRight) {
    test::RecordingHost host;
    HomeRecord record;
    FakeBrowser browser;
    CHomeTabDlg page(host, record.Commands(), &browser);
    page.show();
    for (int width : {760, 1000}) {
        page.resize(width, 400);
        // The toolbar buttons keep fixed spots at both widths; only help moves, staying 30 pixels
        // from the right.
        EXPECT_EQ(page.ToolButton(CHomePresenter::kBack)->geometry(), QRect(5, 26, 58, 26));
        EXPECT_EQ(page.ToolButton(CHomePresenter::kForward)->geometry(), QRect(63, 26, 67, 26));
        EXPECT_EQ(page.ToolButton(CHomePresenter::kStop)->geometry(), QRect(130, 26, 56, 26));
        EXPECT_EQ(page.ToolButton(CHomePresenter::kRefresh)->geometry(), QRect(186, 26, 80, 26));
        EXPECT_EQ(page.ToolButton(CHomePresenter::kHome)->geometry(), QRect(266, 26, 80, 26));
        EXPECT_EQ(page.ToolButton(CHomePresenter::kHelp)->geometry(), QRect(width - 30, 29, 22, 22));
        // The browser fills the width below the 52-pixel banner: 400 - 52 = 348 high.
        EXPECT_EQ(browser.Widget()->geometry(), QRect(0, 52, width, 348));
    }
}

// The advert is created hidden, so nothing loads until the top window is shown, and then its page
// is posted with an empty body.
TEST(AdvertWindow, LoadsOnShowAndOnceMoreWhenTheWindowSettledElsewhere) {
    QWidget top;
    top.resize(800, 600);
    FakeBrowser browser;
    auto* advert = new CAdvertWindow(&top, &browser);
    advert->setGeometry(548, 501, 252, 81);
    EXPECT_TRUE(browser.calls.empty());
    top.show();
    ASSERT_EQ(browser.calls.size(), 1u);
    EXPECT_EQ(browser.calls[0], "post " + Host() + "/adv/adv.html ");
    // Where the platform places the window, and events that leave the
    // geometry as it was, load nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(CAdvertWindow::kSettleMs + 100));
    // Sleeping past kSettleMs and processing events lets any pending settle timer fire; neither
    // the first placement nor a move to the same spot loads again.
    QApplication::processEvents();
    QMoveEvent same(top.pos(), top.pos());
    QApplication::sendEvent(&top, &same);
    std::this_thread::sleep_for(std::chrono::milliseconds(CAdvertWindow::kSettleMs + 100));
    QApplication::processEvents();
    EXPECT_EQ(browser.calls.size(), 1u);
    // A drag: many moves, one load after it ends.
    for (int i = 1; i <= 10; ++i)
        top.move(top.pos() + QPoint(3, 2));
    top.resize(820, 610);
    // Ten moves and a resize still load nothing until the settle time passes after the last one.
    EXPECT_EQ(browser.calls.size(), 1u);
    ASSERT_TRUE(Pump([&] { return browser.calls.size() >= 2; }));
    // Waiting another settle period shows the drag caused exactly one load, two in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(CAdvertWindow::kSettleMs + 100));
    QApplication::processEvents();
    EXPECT_EQ(browser.calls.size(), 2u);
    EXPECT_EQ(advert->Loads(), 2);
    // PostForm posts at once, with no settle delay.
    advert->PostForm(QUrl(QStringLiteral("http://127.0.0.1/x")), "a=1");
    EXPECT_EQ(browser.calls.back(), "post http://127.0.0.1/x a=1");
    // An advert page that fails shows the window's ground, not an error
    // page; the next one that loads shows again.
    emit browser.loadFinished(false);
    // A failed load hides the browser widget; the next successful one shows it again.
    EXPECT_FALSE(browser.Widget()->isVisible());
    emit browser.loadFinished(true);
    EXPECT_TRUE(browser.Widget()->isVisible());
}

} // namespace
} // namespace velodar
