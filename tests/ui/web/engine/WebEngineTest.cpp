// The home page and the web windows on the real web engine, against the
// local HTTP server standing in for the service's web site.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include "WebEngineEnv.h"

extern char** environ;

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include "controls/skin/SkinButton.h"
#include "engine/link/Link.h"
#include "support/TempDir.h"
#include "support/qt/RecordingHost.h"
#include "ui/web/AdvertWindow.h"
#include "ui/web/HomePage.h"
#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebMenuTexts.h"
#include "ui/web/WebPageWindow.h"
#include "ui/web/WebPopupDlg.h"
#include "ui/web/WebProfile.h"
#include "ui/web/WebScriptBox.h"
#include "ui/main/ModalityGuard.h"
#include "platform/os/ProgramFolder.h"
#include "support/FreePorts.h"

namespace velodar {
namespace {

using test::ClosedPort;
using test::HttpRequest;
using test::HttpResponse;
using test::Pump;
using test::Settle;
using test::WebEngineEnv;

// The names and sizes in a folder, for a failure's message.
std::string Listing(const std::filesystem::path& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names += entry.path().filename().string() + " (" +
                 (entry.is_regular_file() ? std::to_string(entry.file_size()) : std::string("folder")) + ") ";
    return names.empty() ? "nothing" : names;
}

test::HttpTestServer& Server() { return WebEngineEnv::Get().server; }

HttpResponse Html(const std::string& body) {
    HttpResponse r = HttpResponse::Of(200, body);
    r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    return r;
}

// A block of 300 x 40 at the top of the page per element, in this order.
const char* const kBlock = "display:block;width:300px;height:40px;margin:0;padding:0;border:0";

struct HomeRecord {
    std::vector<std::string> calls;
    CHomeCommands Commands() {
        CHomeCommands c;
        c.connect = [this] { calls.push_back("connect"); };
        c.openProgramLink = [this](const QByteArray& t) { calls.push_back("link " + t.toStdString()); };
        c.openInDesktop = [this](const QUrl& u) { calls.push_back("desktop " + u.toString().toStdString()); };
        c.loggedIn = [] { return false; };
        return c;
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& call : calls)
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server().ClearRoutes();
        Server().SetRoute("/", Html("<html><head><title>home</title></head><body>home</body></html>"));
        page = std::make_unique<CHomeTabDlg>(host, record.Commands());
        page->resize(800, 500);
        page->show();
        browser = qobject_cast<CWebEngineBrowser*>(&page->Browser());
        ASSERT_NE(browser, nullptr);
    }
    void TearDown() override { page.reset(); }

    // Loads a page of the server on the home page and waits until it is drawn.
    void Load(const std::string& path) {
        // A refused navigation of the page's own script ends as a failed
        // load too: wait for the page's own.
        bool done = false;
        auto c = QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool result) {
            if (result && browser->Url().path() == QString::fromStdString(path))
                done = true;
        });
        page->Navigate(QUrl(QString::fromStdString(Server().Url(path))));
        ASSERT_TRUE(Pump([&] { return done; })) << path;
        QObject::disconnect(c);
        Settle(400);
    }

    // A left click as a user's, at a point of the web view.
    void Click(QPoint at) {
        QWidget* target = browser->View()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPointF global = target->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    test::RecordingHost host;
    HomeRecord record;
    std::unique_ptr<CHomeTabDlg> page;
    CWebEngineBrowser* browser = nullptr;
};

TEST_F(WebEngineTest, AUsersClickOnAProgramLinkReachesTheOpenerExactly) {
    // The page's script tries everything it can: clicks a program link
    // itself, and navigates to the rewritten form of a link of its own.
    Server().SetRoute("/links.html",
                      Html(std::string("<html><body style='margin:0'>") + "<a id='user' style='" + kBlock +
                           "' href='vel://|server|가나다|/'>link</a>" +
                           "<a id='script' href='vel://|server|script|/'>s</a>"
                           "<script>window.addEventListener('load', function () {"
                           "  setTimeout(function () { document.getElementById('script').click(); }, 200);"
                           "  setTimeout(function () {"
                           "    location.href = 'vel:' + encodeURIComponent('vel://|server|forged|/');"
                           "  }, 400);"
                           "});</script></body></html>"));
    Load("/links.html");
    Settle(800);
    EXPECT_EQ(record.Count("link "), 0) << "a page script's link arrived";

    Click({20, 20});
    ASSERT_TRUE(Pump([&] { return record.Count("link ") > 0; }));
    Settle(300);
    ASSERT_EQ(record.calls, std::vector<std::string>{"link vel://|server|가나다|/"});
    // As the link hand-over reads it.
    const auto link = ParseLink(PrepareOutsideLink("vel://|server|가나다|/").c_str());
    ASSERT_TRUE(link && link->AsServerLink());
    EXPECT_EQ(link->AsServerLink()->GetUserId(), "가나다");
    // The home page stayed on its page.
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/links.html"));
}

TEST_F(WebEngineTest, BoardAndPointWindowsOpenInThePopupWithTheirOwnRequest) {
    Server().SetRoute("/pointbuy_step2_x.php", Html("<html><head><title>buy</title></head><body>buy</body></html>"));
    Server().SetRoute("/perboard_app.php", Html("<html><body>board</body></html>"));
    Server().SetRoute("/other.html", Html("<html><body>other</body></html>"));
    Server().SetRoute("/windows.html",
                      Html(std::string("<html><body style='margin:0'>") + "<a target='_blank' style='" + kBlock +
                           "' href='/pointbuy_step2_x.php'>buy</a>"
                           "<form target='_blank' method='post' action='/perboard_app.php' style='margin:0'>"
                           "<input type='hidden' name='a' value='1'><button style='" +
                           kBlock + "'>post</button></form>" + "<a target='_blank' style='" + kBlock +
                           "' href='/other.html'>other</a></body></html>"));
    Load("/windows.html");

    Click({20, 20});
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/pointbuy_step2_x.php") == 1; }));
    ASSERT_TRUE(Pump([&] { return page->Popup() && page->Popup()->isVisible(); }));
    EXPECT_TRUE(page->Popup()->isModal());
    EXPECT_EQ(page->Popup()->windowTitle(), QString::fromUtf8("velodar 웹브라우저"));
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/windows.html"));
    QPointer<QWidget> first = page->Popup();
    first->close();
    ASSERT_TRUE(Pump([&] { return first.isNull(); }));

    // A form posted into a new window keeps its data.
    Click({20, 60});
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/perboard_app.php") == 1; }));
    for (const HttpRequest& r : Server().Requests())
        if (r.path == "/perboard_app.php") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "a=1");
        }
    ASSERT_TRUE(Pump([&] { return page->Popup() != nullptr; }));
    page->Popup()->close();
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/windows.html"));

    // Any other window goes to the desktop's browser; the program loads nothing.
    Click({20, 100});
    ASSERT_TRUE(Pump([&] { return record.Count("desktop ") == 1; }));
    EXPECT_EQ(record.calls.back(), "desktop " + Server().Url("/other.html"));
    Settle(300);
    EXPECT_EQ(Server().RequestCount("/other.html"), 0u);
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/windows.html"));
}

// A web site that cannot be reached: the engine's own page says so in the
// program's language.
TEST_F(WebEngineTest, APageThatCannotBeReachedIsToldInKorean) {
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    bool failed = false;
    auto c = QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) { failed = failed || !ok; });
    page->Navigate(QUrl(QStringLiteral("http://127.0.0.1:%1/home.php").arg(port)));
    ASSERT_TRUE(Pump([&] { return failed; }));
    QObject::disconnect(c);
    QString text;
    ASSERT_TRUE(Pump([&] {
        browser->Page()->toPlainText([&text](const QString& t) { text = t; });
        Settle(200);
        return !text.trimmed().isEmpty();
    }));
    EXPECT_FALSE(text.contains(QStringLiteral("This site can"))) << text.toStdString();
    const bool hangul = std::any_of(text.begin(), text.end(), [](QChar ch) {
        return ch.unicode() >= 0xAC00 && ch.unicode() <= 0xD7A3;
    });
    EXPECT_TRUE(hangul) << text.toStdString();
}

// A right click's menu on a page reads in Korean.
TEST(WebMenuTexts, TheWebViewsMenuReadsInKorean) {
    CWebMenuTexts texts;
    QApplication::installTranslator(&texts);
    QWebEnginePage page(ServiceWebProfile());
    const struct {
        QWebEnginePage::WebAction action;
        const char* text;
    } cases[] = {
        {QWebEnginePage::Back, "뒤로"},
        {QWebEnginePage::Forward, "앞으로"},
        {QWebEnginePage::Reload, "새로 고침"},
        {QWebEnginePage::Copy, "복사"},
        {QWebEnginePage::SelectAll, "모두 선택"},
        {QWebEnginePage::CopyLinkToClipboard, "링크 주소 복사"},
        {QWebEnginePage::SavePage, "페이지 저장"},
        {QWebEnginePage::ViewSource, "페이지 소스 보기"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.action(c.action)->text(), QString::fromUtf8(c.text)) << c.text;
    QApplication::removeTranslator(&texts);
    // Only the engine's menu: any other text is left to the others.
    EXPECT_TRUE(texts.translate("QWebEnginePage", "Back").isNull());
    EXPECT_TRUE(texts.translate("RenderViewContextMenuQt", "no such text").isNull());
}

// A right click's menu offers only what acts on these pages: nothing that
// asks for a window of its own (the page source, a link in a new window or
// tab), and what it offers does something (reload loads the page again).
TEST_F(WebEngineTest, TheRightClicksMenuOffersOnlyItemsThatAct) {
    Server().SetRoute("/menu.html", Html(std::string("<html><body style='margin:0'><a style='") + kBlock +
                                         "' href='/a.html'>link</a><div style='" + kBlock +
                                         "'>plain</div><a style='" + kBlock +
                                         "' href='vel://|server|bob|/'>program link</a></body></html>"));
    Server().SetRoute("/a.html", Html("<html><body>a</body></html>"));
    Load("/menu.html");
    QWebEnginePage* engine = browser->Page();
    const QWebEnginePage::WebAction idle[] = {QWebEnginePage::ViewSource, QWebEnginePage::InspectElement,
                                             QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
                                             QWebEnginePage::OpenLinkInNewBackgroundTab};
    struct Case {
        QPoint at;
        QWebEnginePage::WebAction offered;
        bool saveOffered;
    };
    // A web link can be saved; a program link has nothing to save.
    for (const Case& c : {Case{{20, 60}, QWebEnginePage::Reload, false},
                          Case{{20, 20}, QWebEnginePage::CopyLinkToClipboard, true},
                          Case{{20, 100}, QWebEnginePage::Reload, false}}) {
        QWidget* target = browser->View()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPointF global = target->mapToGlobal(QPointF(c.at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.at), global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QMenu* menu = nullptr;
        ASSERT_TRUE(Pump([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
            << "no menu at " << c.at.y();
        const QList<QAction*> actions = menu->actions();
        EXPECT_TRUE(actions.contains(engine->action(c.offered))) << c.at.y();
        EXPECT_EQ(actions.contains(engine->action(QWebEnginePage::DownloadLinkToDisk)), c.saveOffered) << c.at.y();
        for (QWebEnginePage::WebAction a : idle)
            EXPECT_FALSE(actions.contains(engine->action(a))) << c.at.y() << " offers " << a;
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_FALSE(actions.front()->isSeparator());
        EXPECT_FALSE(actions.back()->isSeparator());
        for (qsizetype i = 1; i < actions.size(); ++i)
            EXPECT_FALSE(actions[i]->isSeparator() && actions[i - 1]->isSeparator()) << i;
        menu->close();
        Settle(200);
    }
    // What the plain spot's menu offered acts: reload asks the server again.
    auto asked = [] {
        const auto requests = Server().Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const HttpRequest& r) { return r.path == "/menu.html"; });
    };
    const auto before = asked();
    engine->triggerAction(QWebEnginePage::Reload);
    EXPECT_TRUE(Pump([&] { return asked() > before; }));
}

TEST_F(WebEngineTest, PageTitlesShowAsPlainText) {
    Server().SetRoute("/title.html", Html("<html><head><title>&lt;b&gt;x&lt;/b&gt;</title></head><body></body></html>"));
    Load("/title.html");
    ASSERT_TRUE(Pump([&] { return page->TitleLabel()->text() == QStringLiteral("<b>x</b>"); }));
    EXPECT_EQ(page->TitleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(WebEngineTest, HistoryButtonsFollowTheBrowsersOwnState) {
    Server().SetRoute("/a.html", Html("<html><body>a</body></html>"));
    Server().SetRoute("/b.html", Html("<html><body>b</body></html>"));
    Load("/a.html");
    Load("/b.html");
    CSkinButton* back = page->ToolButton(CHomePresenter::kBack);
    CSkinButton* forward = page->ToolButton(CHomePresenter::kForward);
    ASSERT_TRUE(Pump([&] { return back->isEnabled(); }));
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    ASSERT_TRUE(Pump([&] { return forward->isEnabled() && browser->Url().path() == QStringLiteral("/a.html"); }));
    forward->click();
    ASSERT_TRUE(Pump([&] { return !forward->isEnabled() && browser->Url().path() == QStringLiteral("/b.html"); }));
}

TEST_F(WebEngineTest, TheLoginIsAFormPostWithNoPasswordInAnyAddress) {
    Server().SetRoute("/loginProc.php", Html("<html><body>welcome</body></html>"));
    page->OpenLogin("alice", "pw&12");
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/loginProc.php") == 1; }));
    for (const HttpRequest& r : Server().Requests()) {
        EXPECT_EQ(r.target.find("pw"), std::string::npos) << r.target;
        if (r.path == "/loginProc.php") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.target, "/loginProc.php");
            EXPECT_EQ(r.body, "userid=alice&userpw=pw%2612");
            EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        }
    }
}

// BACK to the login's result, after the user went on from it, shows that
// page again: never the engine's own page asking to send the form again,
// and never the password a second time.
TEST_F(WebEngineTest, BackToTheLoginsResultShowsItWithoutResendingTheForm) {
    HttpResponse login = Html("<html><head><title>welcome</title></head><body>welcome</body></html>");
    login.headers.push_back({"Cache-Control", "no-store"});
    Server().SetRoute("/loginProc.php", login);
    Server().SetRoute("/a.html", Html("<html><head><title>a</title></head><body>a</body></html>"));
    Load("/");
    bool loggedIn = false;
    auto c = QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) {
        loggedIn = loggedIn || (ok && browser->Url().path() == QStringLiteral("/loginProc.php"));
    });
    page->OpenLogin("alice", "pw");
    ASSERT_TRUE(Pump([&] { return loggedIn; }));
    QObject::disconnect(c);
    Settle(400);
    Load("/a.html");
    auto posts = [] {
        std::size_t n = 0;
        for (const HttpRequest& r : Server().Requests())
            n += r.path == "/loginProc.php" && r.method == "POST";
        return n;
    };
    const std::size_t postsBefore = posts();

    std::vector<bool> finished;
    QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) { finished.push_back(ok); });
    CSkinButton* back = page->ToolButton(CHomePresenter::kBack);
    ASSERT_TRUE(Pump([&] { return back->isEnabled(); }));
    back->click();
    ASSERT_TRUE(Pump([&] { return !finished.empty(); }));
    Settle(600);
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/loginProc.php"));
    EXPECT_EQ(finished, std::vector<bool>{true}) << "the way back ended in the engine's own page";
    EXPECT_EQ(browser->Title(), QStringLiteral("welcome"));
    EXPECT_EQ(posts(), postsBefore) << "the form went out again";
}

// A file a page hands out on a user's click is saved where the user says,
// as a browser does; a cancelled question keeps nothing; the same file
// reached with no click (the program's own navigation) asks nothing.
TEST_F(WebEngineTest, AFileAPageHandsOutIsSavedWhereTheUserSays) {
    HttpResponse file = HttpResponse::Of(200, std::string("\x01\x02velodar", 9));
    file.headers.push_back({"Content-Type", "application/octet-stream"});
    file.headers.push_back({"Content-Disposition", "attachment; filename=\"data.bin\""});
    Server().SetRoute("/files/data.bin", file);
    Server().SetRoute("/files.html", Html(std::string("<html><body style='margin:0'><a style='") + kBlock +
                                          "' href='/files/data.bin'>data</a></body></html>"));
    Load("/files.html");
    test::TempDir keep;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        QString offered;
        bool asked = false;
        const QString chosen = QString::fromStdString((keep.Path() / "kept.bin").string());
        bool typed = false;
        int held = 0, waited = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("webDownloadDialog"))
                return;
            if (!asked) {
                asked = true;
                offered = dialog->selectedFiles().value(0);
                if (!save) {
                    poll.stop();
                    QMetaObject::invokeMethod(dialog, "reject");
                }
                return;
            }
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(field, nullptr);
            if (!typed) {
                // As a person does: the offered name replaced by typing.
                typed = true;
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, chosen);
                return;
            }
            // The field holds the typed name, whatever the dialog did meanwhile
            // (its folder still being read): the choice is taken.
            // Bounded: a dialog that never holds the name is still answered
            // (and the file is then not where the person said).
            if (field->text() != chosen && ++waited < 250) {
                held = 0;
                return;
            }
            if (field->text() == chosen && ++held < 5)
                return;
            EXPECT_EQ(field->text(), chosen) << "the typed name was replaced";
            poll.stop();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        poll.start(20);
        // As the window system delivers a user's click (spontaneous).
        QTest::mouseClick(browser->View()->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        ASSERT_TRUE(Pump([&] { return asked; }));
        EXPECT_TRUE(offered.endsWith(QStringLiteral("/data.bin"))) << offered.toStdString();
        if (save) {
            const auto kept = keep.Path() / "kept.bin";
            ASSERT_TRUE(Pump([&] { return std::filesystem::exists(kept) && std::filesystem::file_size(kept) == 9; }))
                << "the file was not saved as chosen; the chosen folder holds: " << Listing(keep.Path())
                << "; the question offered " << offered.toStdString();
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x01\x02velodar", 9));
        } else {
            Settle(500);
            EXPECT_TRUE(std::filesystem::is_empty(keep.Path()));
        }
    }
    bool askedUnclicked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            askedUnclicked = true;
            QMetaObject::invokeMethod(dialog, "reject");
        }
    });
    watch.start(20);
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/files/data.bin"))));
    Settle(1500);
    EXPECT_FALSE(askedUnclicked) << "a download with no click asked where to save it";
}

TEST_F(WebEngineTest, TheLoginCookieReachesTheOtherWebWindows) {
    HttpResponse login = Html("<html><body>welcome</body></html>");
    login.headers.push_back({"Set-Cookie", "session=s3cr3t; Path=/"});
    Server().SetRoute("/loginProc.php", login);
    Server().SetRoute("/perboard/comm_list.php", Html("<html><body>board</body></html>"));
    bool loggedIn = false;
    QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) {
        loggedIn = ok && browser->Url().path() == QStringLiteral("/loginProc.php");
    });
    page->OpenLogin("alice", "pw");
    ASSERT_TRUE(Pump([&] { return loggedIn; }));
    CWebPageDlg window;
    window.show();
    window.Navigate(QUrl(QString::fromStdString(Server().Url("/perboard/comm_list.php?ruid=bob"))));
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/perboard/comm_list.php") == 1; }));
    for (const HttpRequest& r : Server().Requests())
        if (r.path == "/perboard/comm_list.php") {
            EXPECT_NE(r.Header("Cookie").find("session=s3cr3t"), std::string::npos) << r.headers;
        }
    // One profile, kept in the program folder.
    QWebEngineProfile* profile = ServiceWebProfile();
    EXPECT_EQ(browser->Page()->profile(), profile);
    EXPECT_EQ(window.Browser().Page()->profile(), profile);
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->persistentStoragePath().toStdString(), GetProgramFolder() + "web/storage");
}

TEST_F(WebEngineTest, TheAdvertisingWindowLoadsItsPageAndPostsForms) {
    Server().SetRoute("/adv/adv.html", Html("<html><body>ad</body></html>"));
    Server().SetRoute("/adv/form.php", Html("<html><body>form</body></html>"));
    QWidget top;
    top.resize(400, 300);
    auto* advert = new CAdvertWindow(&top);
    advert->setGeometry(148, 201, 252, 81);
    top.show();
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/adv/adv.html") == 1; }));
    advert->PostForm(QUrl(QString::fromStdString(Server().Url("/adv/form.php"))), "q=%EA%B0%80");
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/adv/form.php") == 1; }));
    for (const HttpRequest& r : Server().Requests()) {
        if (r.path == "/adv/adv.html") {
            EXPECT_EQ(r.method, "GET");
        }
        if (r.path == "/adv/form.php") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "q=%EA%B0%80");
        }
    }
}

TEST_F(WebEngineTest, AProgramLinkInTheWebPageWindowReachesItsOwner) {
    Server().SetRoute("/help/menual1.php",
                      Html(std::string("<html><body style='margin:0'><a style='") + kBlock +
                           "' href='VEL://|file|bob|\\s|a b.avi|10|/'>file</a><a target='_blank' style='" +
                           kBlock + "' href='/perboard/perboard_app.php?ruid=bob'>board</a></body></html>"));
    Server().SetRoute("/perboard/perboard_app.php",
                      Html(std::string("<html><body style='margin:0'><a style='") + kBlock +
                           "' href='vel://|server|bob|/'>bob</a></body></html>"));
    CWebPageDlg window;
    std::vector<QByteArray> links;
    QObject::connect(&window.Browser(), &IWebBrowser::programLinkClicked,
                     [&](const QByteArray& text) { links.push_back(text); });
    bool loaded = false;
    QObject::connect(&window.Browser(), &IWebBrowser::loadFinished, [&](bool ok) { loaded = ok; });
    window.resize(810, 550);
    window.show();
    window.SetTitle(QStringLiteral("HELP"));
    window.Navigate(QUrl(QString::fromStdString(Server().Url("/help/menual1.php"))));
    ASSERT_TRUE(Pump([&] { return loaded; }));
    Settle(400);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("벨로다 - HELP"));
    QWidget* target = window.Browser().View()->focusProxy();
    const QPointF at(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    ASSERT_TRUE(Pump([&] { return !links.empty(); }));
    EXPECT_EQ(links, std::vector<QByteArray>{QByteArray("VEL://|file|bob|\\s|a b.avi|10|/")});

    // A board the page opens in a new window: the popup, whose program
    // links reach the window's owner too.
    const QPointF board(20, 60);
    QMouseEvent press2(QEvent::MouseButtonPress, board, target->mapToGlobal(board), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(target, &press2);
    QMouseEvent release2(QEvent::MouseButtonRelease, board, target->mapToGlobal(board), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release2);
    ASSERT_TRUE(Pump([&] { return Server().RequestCount("/perboard/perboard_app.php") == 1; }));
    CWebPopupDlg* popup = nullptr;
    ASSERT_TRUE(Pump([&] {
        const auto popups = window.findChildren<CWebPopupDlg*>();
        popup = popups.isEmpty() ? nullptr : popups.front();
        return popup && popup->isVisible();
    }));
    Settle(1500);
    QWidget* popupTarget = popup->Browser().View()->focusProxy();
    const QPointF at3(20, 20);
    QMouseEvent press3(QEvent::MouseButtonPress, at3, popupTarget->mapToGlobal(at3), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(popupTarget, &press3);
    QMouseEvent release3(QEvent::MouseButtonRelease, at3, popupTarget->mapToGlobal(at3), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popupTarget, &release3);
    ASSERT_TRUE(Pump([&] { return links.size() == 2; }));
    EXPECT_EQ(links.back(), QByteArray("vel://|server|bob|/"));
}

TEST_F(WebEngineTest, EscapeClosesNoWebWindowAndEnterNoPopup) {
    CWebPopupDlg popup;
    CWebPageDlg window;
    popup.open();
    window.show();
    ASSERT_TRUE(Pump([&] { return popup.isVisible() && window.isVisible(); }));
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&popup, &press);
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &again);
        QKeyEvent onPage(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &onPage);
        Settle(50);
        EXPECT_TRUE(popup.isVisible()) << key;
        EXPECT_TRUE(window.isVisible()) << key;
        EXPECT_TRUE(page->isVisible()) << key;
    }
    // The close box ends them: the popup for good, the window only hidden.
    window.close();
    EXPECT_FALSE(window.isVisible());
}

// A web server with a certificate no one signed, on a free port of
// 127.0.0.1; it notes in a file every page it served.
class SelfSignedServer {
public:
    bool Start(const std::string& folder) {
        m_folder = folder;
        const std::string cert = folder + "/cert.pem", key = folder + "/key.pem";
        const std::string make = "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                 key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return false;
        std::ofstream(folder + "/server.py") << R"PY(
import http.server, ssl, sys
folder = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        open(folder + '/served', 'a').write(self.path + '\n')
        body = b'<html><head><title>served</title></head><body>served</body></html>'
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(folder + '/cert.pem', folder + '/key.pem')
server.socket = context.wrap_socket(server.socket, server_side=True)
open(folder + '/port.tmp', 'w').write(str(server.server_address[1]))
import os
os.rename(folder + '/port.tmp', folder + '/port')
server.serve_forever()
)PY";
        std::string script = folder + "/server.py";
        char python[] = "/usr/bin/python3";
        char* argv[] = {python, script.data(), m_folder.data(), nullptr};
        if (posix_spawn(&m_pid, python, nullptr, nullptr, argv, environ) != 0)
            return false;
        return Pump([&] { return std::filesystem::exists(folder + "/port"); }, 10000);
    }
    std::string Url() const {
        std::ifstream in(m_folder + "/port");
        std::string port;
        in >> port;
        return "https://127.0.0.1:" + port + "/";
    }
    bool Served() const { return std::filesystem::exists(m_folder + "/served"); }
    ~SelfSignedServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
};

TEST_F(WebEngineTest, ACertificateErrorIsNeverAccepted) {
    if (!std::filesystem::exists("/usr/bin/openssl") || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "openssl or python3 is missing: no server with a self-signed certificate";
    test::TempDir folder;
    SelfSignedServer tls;
    ASSERT_TRUE(tls.Start(folder.Str()));
    bool finished = false;
    bool ok = true;
    QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool result) {
        if (browser->Url().scheme() == QStringLiteral("https") || !result) {
            finished = true;
            ok = result;
        }
    });
    page->Navigate(QUrl(QString::fromStdString(tls.Url())));
    ASSERT_TRUE(Pump([&] { return finished; }));
    EXPECT_FALSE(ok);
    Settle(300);
    EXPECT_FALSE(tls.Served()) << "the page was fetched over an unchecked connection";
    EXPECT_NE(page->TitleLabel()->text(), QStringLiteral("served"));
}

// A browser costs nothing until its place is shown: the view is made then,
// with the load asked for before; one never shown never makes a view.
TEST(WebEngineBrowserPlace, TheViewIsMadeOnceShownAndMakesTheLoadAskedBefore) {
    Server().ClearRoutes();
    Server().SetRoute("/early.html", Html("<html><head><title>early</title></head><body>early</body></html>"));
    const QUrl url(QString::fromStdString(Server().Url("/early.html")));
    QWidget top;
    top.resize(400, 300);
    auto* browser = new CWebEngineBrowser(&top);
    browser->Widget()->setGeometry(0, 0, 400, 300);
    bool loaded = false;
    QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) { loaded = ok; });
    browser->Navigate(url);
    CWebPageDlg never;
    never.Navigate(url);
    Pump([] { return false; }, 500);
    EXPECT_FALSE(browser->HasView());
    EXPECT_EQ(Server().RequestCount("/early.html"), 0);
    EXPECT_EQ(browser->Url(), url);
    EXPECT_FALSE(browser->CanGoBack());

    top.show();
    ASSERT_TRUE(Pump([&] { return loaded; }));
    EXPECT_TRUE(browser->HasView());
    EXPECT_EQ(browser->Title(), QStringLiteral("early"));
    EXPECT_EQ(Server().RequestCount("/early.html"), 1);
    EXPECT_FALSE(qobject_cast<CWebEngineBrowser*>(&never.Browser())->HasView());
}

// A place of no size is never drawn: it is ready, and makes its view and
// its load, once its window is on the screen.
TEST(WebEngineBrowserPlace, APlaceOfNoSizeMakesItsViewOnceItsWindowIsOnTheScreen) {
    Server().ClearRoutes();
    Server().SetRoute("/none.html", Html("<html><head><title>none</title></head><body>none</body></html>"));
    QWidget top;
    top.resize(400, 300);
    auto* browser = new CWebEngineBrowser(&top);
    browser->Widget()->setGeometry(0, 0, 0, 0);
    bool loaded = false;
    QObject::connect(browser, &IWebBrowser::loadFinished, [&](bool ok) { loaded = ok; });
    browser->Navigate(QUrl(QString::fromStdString(Server().Url("/none.html"))));
    top.show();
    ASSERT_TRUE(Pump([&] { return loaded; }));
    EXPECT_TRUE(browser->HasView());
    EXPECT_EQ(Server().RequestCount("/none.html"), 1);
}

} // namespace
} // namespace velodar

namespace velodar {
namespace {

// Answers a page's script boxes as a person does, from a timer while the
// test waits for the page. `answer` is asked on every tick while a box is
// up and returns true once it has answered it.
struct BoxAnswerer {
    explicit BoxAnswerer(CWebEngineBrowser& b) : browser(b) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(30);
    }
    void Tick() {
        auto* box = qobject_cast<QDialog*>(browser.ScriptBox());
        if (!box || !box->isVisible())
            return;
        if (box != current) {
            current = box;
            auto* label = box->findChild<QLabel*>(QStringLiteral("scriptText"));
            texts.push_back(label ? label->text() : QString());
            captions.push_back(box->windowTitle());
            plain = plain && label && label->textFormat() == Qt::PlainText;
            modal = modal || box->isModal();
            buttons.push_back(static_cast<int>(box->findChildren<QPushButton*>().size()));
            auto* edit = box->findChild<QLineEdit*>();
            offered.push_back(edit ? edit->text() : QString());
        }
        if (answer && answer(box, static_cast<int>(texts.size()) - 1))
            current = nullptr, answered++;
    }
    static void Press(QDialog* box, const char* text) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text)) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text;
    }

    CWebEngineBrowser& browser;
    QTimer timer;
    QPointer<QDialog> current;
    std::function<bool(QDialog*, int)> answer;
    std::vector<QString> texts, captions, offered;
    std::vector<int> buttons;
    bool plain = true, modal = false;
    int answered = 0;
};

// What the page's document holds: its program link, and the program's
// link script (in the program's own world). Nothing when the renderer did
// not answer within a second.
struct LinkState {
    bool anchor = false;
    bool script = false;
};
std::optional<LinkState> ReadLinkState(CWebEngineBrowser& b) {
    auto answer = std::make_shared<std::optional<LinkState>>();
    b.Page()->runJavaScript(QStringLiteral("[!!document.querySelector('a'), window.__velodarLinksHeard === true]"),
                            QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
                                const QVariantList list = v.toList();
                                if (list.size() == 2)
                                    *answer = LinkState{list[0].toBool(), list[1].toBool()};
                            });
    Pump([&] { return answer->has_value(); }, 20000);
    return *answer;
}

// Ends the page's renderer process as a crash or a kill -9 does.
void KillRenderer(CWebEngineBrowser& b) {
    const qint64 pid = b.Page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    bool gone = false;
    auto c = QObject::connect(b.Page(), &QWebEnginePage::renderProcessTerminated, [&] { gone = true; });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(Pump([&] { return gone; }));
    QObject::disconnect(c);
}

} // namespace

// A page's alert, confirm and prompt are the program's own non-modal boxes:
// the application's title as caption, the page's text as plain text, Korean
// buttons; the program's own events go on while one is up, and the page gets
// the person's answers.
TEST_F(WebEngineTest, APagesScriptBoxesAreTheProgramsOwnAndBlockNothing) {
    const QString appName = QApplication::applicationName();
    QApplication::setApplicationName(QString::fromUtf8("벨로다 2.01 (Build 501)"));
    Server().SetRoute("/ask.html", Html("<html><body><script>"
                                        "window.addEventListener('load', function () {"
                                        "  alert('<b>굵게</b> 알림');"
                                        "  var yes = confirm('지울까요?');"
                                        "  var text = prompt('이름은?', '기본');"
                                        "  var no = confirm('또?');"
                                        "  document.title = 'done ' + yes + ' ' + text + ' ' + no;"
                                        "});</script></body></html>"));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    BoxAnswerer person(*browser);
    int firstSeenAt = -1;
    person.answer = [&](QDialog* box, int index) {
        switch (index) {
        case 0:
            // The program's own timers go on while the box is up.
            if (firstSeenAt < 0)
                firstSeenAt = ticks;
            if (ticks < firstSeenAt + 10)
                return false;
            BoxAnswerer::Press(box, "확인");
            return true;
        case 1:
            BoxAnswerer::Press(box, "확인");
            return true;
        case 2:
            box->findChild<QLineEdit*>()->setText(QString::fromUtf8("가나"));
            BoxAnswerer::Press(box, "확인");
            return true;
        default:
            BoxAnswerer::Press(box, "취소");
            return true;
        }
    };
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/ask.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title() == QString::fromUtf8("done true 가나 false"); }))
        << browser->Title().toStdString();
    QApplication::setApplicationName(appName);
    EXPECT_EQ(person.texts, (std::vector<QString>{QString::fromUtf8("<b>굵게</b> 알림"), QString::fromUtf8("지울까요?"),
                                                  QString::fromUtf8("이름은?")}))
        << "the fourth box within ten seconds is answered at once (no)";
    for (const QString& caption : person.captions)
        EXPECT_EQ(caption, QString::fromUtf8("벨로다 2.01 (Build 501)"));
    EXPECT_EQ(person.buttons, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(person.offered[2], QString::fromUtf8("기본"));
    EXPECT_TRUE(person.plain);
    EXPECT_FALSE(person.modal);
    EXPECT_GE(ticks, firstSeenAt + 10);
}

// A page that asks again and again: three boxes, then every further one is
// answered at once and the event log hears of it once.
TEST_F(WebEngineTest, APageThatAsksTooOftenIsAnsweredAtOnceAndToldOnce) {
    std::vector<std::string> log;
    CWebScriptBox::SetLog([&](const std::string& text) { log.push_back(text); });
    Server().SetRoute("/loop.html", Html("<html><body><script>var n = 0;"
                                         "setInterval(function () { n++; alert('알림 ' + n);"
                                         " document.title = 'n' + n; }, 300);</script></body></html>"));
    BoxAnswerer person(*browser);
    person.answer = [](QDialog* box, int) {
        BoxAnswerer::Press(box, "확인");
        return true;
    };
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/loop.html"))));
    // From the fourth on the page runs freely, no box comes up.
    ASSERT_TRUE(Pump([&] { return browser->Title() == QStringLiteral("n12"); }, 15000))
        << browser->Title().toStdString();
    EXPECT_EQ(person.texts, (std::vector<QString>{QString::fromUtf8("알림 1"), QString::fromUtf8("알림 2"),
                                                  QString::fromUtf8("알림 3")}));
    EXPECT_FALSE(browser->ScriptBoxOpen());
    EXPECT_EQ(log, std::vector<std::string>{CWebScriptBox::kTooOftenText});
    CWebScriptBox::SetLog(nullptr);
}

// The advertising window shows no boxes: the page goes on at once.
TEST_F(WebEngineTest, TheAdvertShowsNoScriptBoxes) {
    Server().SetRoute("/adv/adv.html", Html("<html><body><script>alert('광고'); var y = confirm('?');"
                                            "document.title = 'after ' + y;</script></body></html>"));
    QWidget main;
    main.resize(300, 200);
    CAdvertWindow advert(&main);
    advert.resize(252, 81);
    main.show();
    auto* engine = qobject_cast<CWebEngineBrowser*>(&advert.Browser());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(Pump([&] { return engine->Title() == QStringLiteral("after false"); })) << engine->Title().toStdString();
    EXPECT_FALSE(engine->ScriptBoxOpen());
}

// A page's "leave this page?" never holds back a navigation, and a box
// that is up ends with the navigation.
TEST_F(WebEngineTest, LeavingAPageIsNeverHeldBack) {
    Server().SetRoute("/stay.html", Html("<html><body style='margin:0'><div style='" + std::string(kBlock) +
                                         "'>x</div><script>window.onbeforeunload = function (e) {"
                                         " e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };"
                                         "</script></body></html>"));
    Server().SetRoute("/next.html", Html("<html><head><title>next</title></head><body>next</body></html>"));
    Load("/stay.html");
    // The engine asks only a page the person has used.
    Click({20, 20});
    Settle(300);
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/next.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title() == QStringLiteral("next"); }, 10000));
    EXPECT_FALSE(browser->ScriptBoxOpen());

    Server().SetRoute("/alert.html", Html("<html><body><script>alert('wait');</script></body></html>"));
    // The person goes home while the box is up.
    BoxAnswerer person(*browser);
    person.answer = [&](QDialog*, int) {
        page->Navigate(QUrl(QString::fromStdString(Server().Url("/"))));
        return true;
    };
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/alert.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title() == QStringLiteral("home"); }, 10000));
    EXPECT_EQ(person.texts, std::vector<QString>{QStringLiteral("wait")});
    EXPECT_FALSE(browser->ScriptBoxOpen());
}

// A page whose script never ends lets go: home, refresh and stop leave it
// within a few seconds (its renderer is ended) and load what was asked.
TEST_F(WebEngineTest, ABusyPageLetsGo) {
    Server().SetRoute("/busy.html", Html("<html><head><title>busy</title></head><body>"
                                         "<script>setTimeout(function () { while (true) {} }, 100);</script>"
                                         "</body></html>"));
    const QUrl busy(QString::fromStdString(Server().Url("/busy.html")));
    const QUrl home(QString::fromStdString(Server().Url("/")));
    struct Case {
        const char* name;
        std::function<void()> act;
        QString title;
    };
    const std::vector<Case> cases = {
        {"home", [&] { page->Navigate(home); }, QStringLiteral("home")},
        {"refresh", [&] { browser->Reload(); }, QStringLiteral("busy")},
        {"stop", [&] { browser->Stop(); }, QString::fromUtf8("페이지를 멈췄습니다")},
    };
    for (const Case& c : cases) {
        page->Navigate(busy);
        ASSERT_TRUE(Pump([&] { return browser->Title() == QStringLiteral("busy"); })) << c.name;
        Settle(600);
        const std::size_t busyLoads = Server().RequestCount("/busy.html");
        c.act();
        ASSERT_TRUE(Pump([&] {
            return browser->Title() == c.title && (c.title != QStringLiteral("busy") ||
                                                   Server().RequestCount("/busy.html") > busyLoads);
        }, 10000)) << c.name << ": " << browser->Title().toStdString();
    }
}

// After any number of renderer crashes a person's click on a program link
// still reaches the program.
TEST_F(WebEngineTest, ProgramLinksHoldAfterRendererCrashes) {
    Server().SetRoute("/links.html", Html(std::string("<html><head><title>links</title></head><body style='margin:0'>"
                                                      "<a style='background:#00c060;") +
                                          kBlock + "' href='vel://|server|bob|/'>bob</a></body></html>"));
    Load("/links.html");
    for (int crash = 0; crash < 3; ++crash) {
        const std::size_t loads = Server().RequestCount("/links.html");
        KillRenderer(*browser);
        if (crash == 1) {
            // Twice within a short time: the page that says so, in Korean.
            ASSERT_TRUE(Pump([&] { return browser->Title() == QString::fromUtf8("페이지를 보여 줄 수 없습니다"); }))
                << browser->Title().toStdString();
            page->Navigate(QUrl(QString::fromStdString(Server().Url("/links.html"))));
        }
        // The new document (the dead one's title stays until it has come):
        // the person clicks as soon as its link is there, and the program's
        // script is on it from its start, not only once it has loaded.
        std::optional<LinkState> state;
        ASSERT_TRUE(Pump([&] {
            if (Server().RequestCount("/links.html") <= loads)
                return false;
            state = ReadLinkState(*browser);
            return state && state->anchor;
        })) << crash;
        if (!state->script)
            std::cout << "crash " << crash << ": the program-link script came after the document's link" << std::endl;
        // Shown: the link's green is on the screen where the person clicks.
        ASSERT_TRUE(Pump([&] {
            const QImage shown = browser->View()->focusProxy()->grab().toImage();
            return shown.width() > 20 && shown.height() > 20 && shown.pixelColor(20, 20) == QColor(0, 0xc0, 0x60);
        })) << "the page did not show, crash " << crash;
        const int before = record.Count("link ");
        Click({20, 20});
        ASSERT_TRUE(Pump([&] { return record.Count("link ") == before + 1; }, 5000)) << "after crash " << crash;
    }
}

} // namespace velodar

namespace velodar {

// The advert's renderer ending twice leaves its small window empty, not the
// notice page in large text with a scroll bar; its next load brings it back.
TEST_F(WebEngineTest, TheAdvertsRendererEndingTwiceLeavesItEmpty) {
    Server().SetRoute("/adv/adv.html", Html("<html><head><title>adv</title></head><body>광고</body></html>"));
    QWidget main;
    main.resize(300, 200);
    CAdvertWindow advert(&main);
    advert.resize(252, 81);
    main.show();
    auto* engine = qobject_cast<CWebEngineBrowser*>(&advert.Browser());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(Pump([&] { return engine->Title() == QStringLiteral("adv"); }));
    KillRenderer(*engine);
    ASSERT_TRUE(Pump([&] { return engine->Title() == QStringLiteral("adv") && Server().RequestCount("/adv/adv.html") >= 2; }));
    Settle(500);
    KillRenderer(*engine);
    QString text = QStringLiteral("?");
    ASSERT_TRUE(Pump([&] {
        engine->Page()->toPlainText([&text](const QString& t) { text = t; });
        Settle(100);
        return engine->Title() == QString::fromUtf8("광고") && text.trimmed().isEmpty();
    })) << engine->Title().toStdString() << " / " << text.toStdString();
    // Its next load (the main window moved) brings the advert back.
    const std::size_t loads = Server().RequestCount("/adv/adv.html");
    main.move(main.pos() + QPoint(30, 20));
    ASSERT_TRUE(Pump([&] {
        engine->Page()->toPlainText([&text](const QString& t) { text = t; });
        Settle(100);
        return Server().RequestCount("/adv/adv.html") > loads && engine->Title() == QStringLiteral("adv") &&
               text.contains(QString::fromUtf8("광고")) && advert.Browser().Widget()->isVisible();
    }, 15000)) << engine->Title().toStdString() << " / " << text.toStdString() << " / "
               << Server().RequestCount("/adv/adv.html") - loads << " loads";
}

} // namespace velodar

namespace velodar {

// The web page window comes back shown, raised and standing on its main
// window however it was left: closed, minimised, or shown while a modal
// window was up (on which it then stood).
TEST(WebPageWindowPresent, TheWebPageWindowComesBackHoweverItWasLeft) {
    CModalityGuard guard;
    qApp->installEventFilter(&guard);
    QWidget main;
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(Pump([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }));
    CWebPageDlg help(&main);
    auto* modal = new QDialog;
    modal->setModal(true);
    modal->show();
    ASSERT_TRUE(Pump([&] { return modal->windowHandle() && modal->windowHandle()->isExposed(); }));
    help.Present(QRect(20, 20, 300, 200));
    ASSERT_TRUE(Pump([&] { return help.windowHandle() && help.windowHandle()->isExposed(); }));
    delete modal;
    const std::vector<std::pair<const char*, std::function<void()>>> leave = {
        {"closed", [&] { help.close(); }},
        {"minimised", [&] { help.showMinimized(); }},
        {"closed again", [&] { help.close(); }},
    };
    for (const auto& [name, how] : leave) {
        how();
        // Without a window manager a minimised window stays on the screen.
        ASSERT_TRUE(Pump([&] { return !help.windowHandle()->isExposed() || help.isMinimized(); }, 5000)) << name;
        help.Present(QRect(20, 20, 300, 200));
        ASSERT_TRUE(Pump([&] { return help.windowHandle()->isExposed() && !help.isMinimized(); }, 5000)) << name;
        EXPECT_EQ(help.windowHandle()->transientParent(), main.windowHandle()) << name;
    }
    qApp->removeEventFilter(&guard);
}

// The web view's first frame turns the window it stands in into one drawn
// by OpenGL where the toolkit draws with it, and the toolkit makes that
// window's native window anew. Closed by its close box before the view
// exists, at the very moment its native window is made anew, or once its
// page (one the server does not have) was shown, the help window opens
// again each time, on the screen.
TEST_F(WebEngineTest, TheHelpWindowOpensAgainHoweverItsNativeWindowWasLeft) {
    enum class EWhen { BeforeTheView, AsItsWindowIsMadeAnew, AfterTheLoad };
    const std::pair<const char*, EWhen> cases[] = {{"before the view", EWhen::BeforeTheView},
                                                   {"as its window is made anew", EWhen::AsItsWindowIsMadeAnew},
                                                   {"after the load", EWhen::AfterTheLoad}};
    for (const auto& [name, when] : cases) {
        QWidget main;
        main.resize(800, 600);
        main.show();
        ASSERT_TRUE(Pump([&] { return main.windowHandle() && main.windowHandle()->isExposed(); })) << name;
        auto* help = new CWebPageDlg(&main);
        bool loaded = false;
        QObject::connect(&help->Browser(), &IWebBrowser::loadFinished, [&](bool) { loaded = true; });
        // The close box: the window manager asks the native window to close.
        auto closeBox = [help] {
            if (QWindow* w = help->windowHandle())
                w->close();
        };
        struct CloseOnNewWindow : QObject {
            std::function<void()> close;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::WinIdChange && close) {
                    auto call = std::move(close);
                    close = nullptr;
                    QTimer::singleShot(0, call);
                }
                return false;
            }
        } watcher;
        help->Present(QRect(0, 0, 810, 550));
        const WId first = help->windowHandle()->winId();
        WId last = first;
        if (when == EWhen::AsItsWindowIsMadeAnew) {
            watcher.close = closeBox;
            help->installEventFilter(&watcher);
        }
        help->Navigate(QUrl(QString::fromStdString(Server().Url("/help/missing.php"))));
        if (when == EWhen::BeforeTheView) {
            closeBox();
        } else if (when == EWhen::AsItsWindowIsMadeAnew) {
            Pump([&] { return !watcher.close && !help->isVisible(); }, 15000);
        } else {
            ASSERT_TRUE(Pump([&] { return loaded; })) << name;
            closeBox();
        }
        ASSERT_TRUE(Pump([&] { return !help->isVisible(); })) << name;
        Settle(1500);
        for (int again = 0; again < 3; ++again) {
            loaded = false;
            help->Present(QRect(0, 0, 810, 550));
            help->Navigate(QUrl(QString::fromStdString(Server().Url("/help/missing.php"))));
            EXPECT_TRUE(Pump([&] { return loaded; })) << name << " " << again;
            EXPECT_TRUE(Pump([&] { return help->windowHandle() && help->windowHandle()->isExposed(); }, 5000))
                << name << " " << again;
            EXPECT_TRUE(help->isVisible()) << name << " " << again;
            if (help->windowHandle())
                last = help->windowHandle()->winId();
            closeBox();
            ASSERT_TRUE(Pump([&] { return !help->isVisible(); })) << name;
        }
        // Where the toolkit draws with OpenGL, the window was made anew.
        if (help->windowHandle() && help->windowHandle()->surfaceType() == QSurface::OpenGLSurface) {
            EXPECT_NE(last, first) << name;
        }
        EXPECT_FALSE(help->testAttribute(Qt::WA_NativeWindow)) << name;
    }
}

} // namespace velodar

namespace velodar {

// A dialog of the program that opened before a page's box (the login, the
// exit question) returns the moment the person closes it, with the box
// still up; the page gets the box's answer when it is given. The box
// stands over its own page, not over the dialog.
TEST_F(WebEngineTest, ADialogOpenedBeforeAPagesBoxReturnsWhileTheBoxIsUp) {
    Server().SetRoute("/ask.html", Html("<html><head><title>asking</title></head><body><script>"
                                        "setTimeout(function () { var y = confirm('계속할까요?');"
                                        " var p = prompt('이름?', '기본'); document.title = 'answer ' + y + ' ' + p;"
                                        "}, 200);</script></body></html>"));
    page->move(40, 40);
    ASSERT_TRUE(Pump([&] { return browser->HasView() && browser->View()->isVisible(); }));
    QDialog dialog(page.get());
    dialog.setWindowTitle(QStringLiteral("login"));
    dialog.resize(300, 200);
    dialog.setWindowModality(Qt::WindowModal);
    // Inside the dialog's own loop the page asks; once its box is up the
    // person closes the dialog.
    QRect boxAt;
    std::chrono::steady_clock::time_point closedAt{};
    QTimer::singleShot(0, [&] { page->Navigate(QUrl(QString::fromStdString(Server().Url("/ask.html")))); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!browser->ScriptBoxOpen() || !browser->ScriptBox()->isVisible())
            return;
        poll.stop();
        boxAt = browser->ScriptBox()->frameGeometry();
        closedAt = std::chrono::steady_clock::now();
        dialog.accept();
    });
    poll.start(30);
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
    dialog.exec();
    const auto returnedAt = std::chrono::steady_clock::now();
    ASSERT_NE(closedAt, std::chrono::steady_clock::time_point{}) << "no box came: " << browser->Title().toStdString();
    EXPECT_LT(returnedAt - closedAt, std::chrono::milliseconds(1000)) << "the dialog's exec was held";
    EXPECT_TRUE(browser->ScriptBoxOpen()) << "the box did not stay up";
    const QRect view(browser->View()->mapToGlobal(QPoint(0, 0)), browser->View()->size());
    EXPECT_TRUE(view.contains(boxAt.topLeft()) && view.contains(boxAt.topRight()))
        << "the box is not over its page";
    EXPECT_LE(std::abs(boxAt.center().x() - view.center().x()), 20);
    EXPECT_FALSE(boxAt.intersects(dialog.frameGeometry())) << "the box stands over the dialog";
    // The page still waits for the answer, then gets it.
    EXPECT_EQ(browser->Title(), QStringLiteral("asking"));
    auto press = [&](const char* text) {
        auto* box = qobject_cast<QDialog*>(browser->ScriptBox());
        ASSERT_NE(box, nullptr);
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text))
                button->click();
    };
    press("확인");
    ASSERT_TRUE(Pump([&] { return browser->ScriptBoxOpen(); }, 10000)) << "no prompt after the confirm";
    auto* edit = browser->ScriptBox()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString::fromUtf8("기본"));
    edit->setText(QString::fromUtf8("가나 + &?"));
    press("확인");
    ASSERT_TRUE(Pump([&] { return browser->Title() == QString::fromUtf8("answer true 가나 + &?"); }, 10000))
        << browser->Title().toStdString();
}

// A page's box request names its page: one that names no page, or asks
// for a box of no kind, gets nothing and shows nothing.
TEST_F(WebEngineTest, ABoxRequestThatNamesNoPageShowsNothing) {
    Server().SetRoute("/forged.html",
                      Html("<html><body><script>function ask(u) { var r = new XMLHttpRequest();"
                           " try { r.open('GET', u, false); r.send(); return r.status + ':' + r.responseText; }"
                           " catch (e) { return 'refused'; } }"
                           "document.title = ask('velodar-box:0123456789abcdef0123456789abcdef/alert?t=x') + ' ' +"
                           " ask('velodar-box:nothing') + ' done';</script></body></html>"));
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/forged.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title().endsWith(QStringLiteral(" done")); }, 10000))
        << browser->Title().toStdString();
    EXPECT_EQ(browser->Title(), QStringLiteral("refused refused done"));
    EXPECT_FALSE(browser->ScriptBoxOpen());
}

} // namespace velodar

namespace velodar {
namespace {

// The token a page's box script asks with, as the program put it on the page.
QString BoxToken(CWebEngineBrowser& browser) {
    auto* boxes = browser.Page()->findChild<CWebScriptBox*>();
    if (!boxes)
        return {};
    const QString script = boxes->BoxScript();
    const int at = script.indexOf(QStringLiteral("})('"));
    return at < 0 ? QString() : script.mid(at + 4, 32);
}

} // namespace

// A page that overrides what the box script might call (Function.prototype's
// call and apply, the request's methods and getters, String's methods) and
// reads its resource timings learns nothing of its token while its alert is
// answered; and a navigation, a frame or a picture that names the box scheme
// with the real token gets nothing and shows no box.
TEST_F(WebEngineTest, TheBoxSchemeAnswersOnlyThePagesOwnBoxes) {
    Server().SetRoute("/steal.html", Html(R"(<html><body><script>
var seen = [];
function note(v) { if (typeof v === 'string' && v.indexOf('velodar-box') >= 0) seen.push(v); }
var realApply = Reflect.apply;
var call = Function.prototype.call, apply = Function.prototype.apply;
Function.prototype.call = function () { for (var i = 0; i < arguments.length; i++) note(arguments[i]);
  return realApply(call, this, arguments); };
Function.prototype.apply = function (t, a) { if (a) for (var i = 0; i < a.length; i++) note(a[i]);
  return realApply(apply, this, [t, a]); };
var open = XMLHttpRequest.prototype.open;
XMLHttpRequest.prototype.open = function (m, u) { note(u); return realApply(open, this, arguments); };
var substr = String.prototype.substr, charAt = String.prototype.charAt;
String.prototype.substr = function () { note(String(this)); return realApply(substr, this, arguments); };
String.prototype.charAt = function () { note(String(this)); return realApply(charAt, this, arguments); };
var text = Object.getOwnPropertyDescriptor(XMLHttpRequest.prototype, 'responseText').get;
Object.defineProperty(XMLHttpRequest.prototype, 'responseText', { get: function () {
  note(this.responseURL); return realApply(text, this, []); } });
window.encodeURIComponent = function (v) { note(v); return v; };
window.addEventListener('load', function () {
  alert('첫 알림');
  performance.getEntries().forEach(function (e) { note(e.name); });
  document.title = 'seen ' + seen.length + ' ' + seen.join(' ');
});
</script></body></html>)"));
    BoxAnswerer person(*browser);
    person.answer = [](QDialog* box, int) {
        BoxAnswerer::Press(box, "확인");
        return true;
    };
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/steal.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title().startsWith(QStringLiteral("seen ")); }, 15000))
        << browser->Title().toStdString();
    EXPECT_EQ(browser->Title(), QStringLiteral("seen 0")) << "the page learnt its box address";
    EXPECT_EQ(person.texts, (std::vector<QString>{QString::fromUtf8("첫 알림")}));

    // The real token, named by a frame, a picture and the page's navigation.
    const QString token = BoxToken(*browser);
    ASSERT_EQ(token.size(), 32) << token.toStdString();
    const std::string box = "velodar-box:" + token.toStdString() + "/alert?t=";
    Server().SetRoute("/go.html", Html("<html><head><title>go</title></head><body>"
                                       "<iframe src='" + box + "frame'></iframe><img src='" + box + "img'>"
                                       "<script>setTimeout(function () { location.href = '" + box +
                                       "nav'; }, 300); setTimeout(function () {"
                                       " document.title = 'stayed'; }, 1500);</script></body></html>"));
    person.texts.clear();
    page->Navigate(QUrl(QString::fromStdString(Server().Url("/go.html"))));
    ASSERT_TRUE(Pump([&] { return browser->Title() == QStringLiteral("stayed"); }, 15000))
        << browser->Title().toStdString() << " " << browser->Url().toString().toStdString();
    Settle(500);
    EXPECT_TRUE(person.texts.empty()) << person.texts.front().toStdString();
    EXPECT_EQ(browser->Url().path(), QStringLiteral("/go.html"));
    EXPECT_EQ(browser->Url().scheme(), QStringLiteral("http"));
}

} // namespace velodar
