// The notice popup in a real web view on a private Xvfb display, against
// the local HTTP server: the page's script changes nothing, a picture from
// the server arrives without the cookies of another profile, a frame loads
// neither a local file nor a web page, no file holds the text, the
// countdown closes it, the user's clicks on links go where they belong, and
// a held "registry.db" leaves it answering with its box disabled.
// Skipped (visibly) where Xvfb is missing.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <thread>

#include "controls/skin/ResourceImages.h"
#include "engine/store/AppDatabase.h"
#include "support/HeldDatabaseFile.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "ui/notes/NoticePopup.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/web/WebProfile.h"
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

using test::Pump;

bool g_haveDisplay = false;
test::TempDir* g_dir = nullptr;

// Xvfb on a display number it picks itself, then the application on it.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_dir = new test::TempDir();
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_xvfb = fork();
        if (m_xvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The display number and a line feed, once the server accepts
        // clients; a read may return only part of the line.
        std::string number;
        char c = 0;
        while (number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty() || c != '\n')
            return;
        const std::string display = ":" + number;
        const std::string runtime = g_dir->Str() + "/run";
        const std::string temp = g_dir->Str() + "/tmp";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Everything temporary of this process goes into a folder the tests read.
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
        // As the program does: its scheme is known to the web engine, and
        // the popup's links must reach it all the same.
        RegisterProgramScheme();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "velodar-notice-test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        g_haveDisplay = true;
    }
    void TearDown() override {
        delete m_app;
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
        delete g_dir;
    }

private:
    QApplication* m_app = nullptr;
    pid_t m_xvfb = -1;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// <build>/ui-shots/<name>.png, beside the other pictures of the windows.
QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

// Runs a script in the application's own world (the page's is switched off)
// and returns its value.
QVariant Evaluate(QWebEnginePage* page, const QString& code) {
    // Shared: an answer that comes after the wait gave up finds it still there.
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(code, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
        answer->second = v;
        answer->first = true;
    });
    Pump([&] { return answer->first; });
    return answer->second;
}

// Every file below the folder that holds the text.
QStringList FilesHolding(const QString& folder, const QByteArray& text) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << path;
    }
    return found;
}

class NoticePopupWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_haveDisplay)
            GTEST_SKIP() << "Xvfb is missing: the notice popup's web view is not tested";
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(VELODAR_SOURCE_DIR);
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        ASSERT_TRUE(server.Start());
        server.SetRoute("/pixel.png", test::HttpResponse::Of(200, "not really a picture"));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                delete w;
        server.Stop();
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    // A popup with the text, shown, its first load finished.
    QPointer<CNoticePopupDlg> Open(const std::string& text) {
        auto* popup = new CNoticePopupDlg(
            text, [this](const std::string& url) { webLinks.push_back(url); },
            [this](const std::string& link) { programLinks.push_back(link); });
        // Only the first load: a refused navigation reports a load too.
        auto loaded = std::make_shared<bool>(false);
        QObject::connect(popup->View()->page(), &QWebEnginePage::loadFinished, [loaded](bool) { *loaded = true; });
        EXPECT_EQ(popup->CountdownLabel()->text().toStdString(), CNoticePopupPresenter::CountdownText(10));
        popup->show();
        EXPECT_TRUE(Pump([&] { return *loaded; }));
        return popup;
    }

    // A real left click at the middle of the element with that id.
    void ClickElement(CNoticePopupDlg* popup, const QString& id) {
        const QVariantList box = Evaluate(popup->View()->page(),
                                          QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                         ".getBoundingClientRect();return [r.left+r.width/2,"
                                                         "r.top+r.height/2];})()")
                                              .arg(id))
                                     .toList();
        ASSERT_EQ(box.size(), 2);
        const QPointF at(box[0].toDouble(), box[1].toDouble());
        QWidget* target = popup->View()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }

    std::unique_ptr<test::TempDir> home;
    test::HttpTestServer server;
    std::vector<std::string> webLinks;
    std::vector<std::string> programLinks;
};

} // namespace

TEST_F(NoticePopupWebTest, ThePageScriptRunsNotAndTheTextShowsWithItsBreaks) {
    const std::string html = "<p id=t>before</p>first\r\nsecond<script>document.getElementById('t').textContent="
                             "'after'; new Image().src='" +
        server.Url("/script-ran") + "';</script>";
    QPointer<CNoticePopupDlg> popup = Open(html);
    ASSERT_TRUE(popup);
    QWebEnginePage* page = popup->View()->page();
    EXPECT_EQ(Evaluate(page, QStringLiteral("document.getElementById('t').textContent")).toString(),
              QStringLiteral("before"));
    EXPECT_EQ(Evaluate(page, QStringLiteral("document.getElementsByTagName('br').length")).toInt(), 1);
    EXPECT_EQ(server.RequestCount("/script-ran"), 0u);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("알림"));
}

TEST_F(NoticePopupWebTest, PictureOfAWelcomeNotice) {
    QPointer<CNoticePopupDlg> popup = Open("<b>어서 오세요!</b>\r\n공유 폴더 <i>s</i> 에 새 파일이 있습니다.\r\n"
                                        "<a href=\"vel://|server|bob|/\">bob 서버</a>");
    ASSERT_TRUE(popup);
    Pump([] { return false; }, 500);
    const QImage shot = popup->grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("notice-popup"))));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(NoticePopupWebTest, APictureArrivesWithoutTheCookiesOfAnotherProfile) {
    // A profile like the service pages' one, holding a cookie for the server.
    const QString storage = QString::fromStdString(home->Str() + "/service-profile");
    QWebEngineProfile service(QStringLiteral("service"));
    service.setPersistentStoragePath(storage);
    QNetworkCookie cookie("login", "secret-session");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    service.cookieStore()->setCookie(cookie, QUrl(QString::fromStdString(server.Url("/"))));
    server.SetRoute("/control.png", test::HttpResponse::Of(200, "x"));
    {
        // The cookie is real: the service's own profile sends it.
        QWebEnginePage control(&service);
        auto loaded = std::make_shared<bool>(false);
        QObject::connect(&control, &QWebEnginePage::loadFinished, [loaded](bool) { *loaded = true; });
        control.load(QUrl(QString::fromStdString(server.Url("/control.png"))));
        ASSERT_TRUE(Pump([&] { return *loaded && server.RequestCount("/control.png") > 0; }));
    }
    bool controlHadCookie = false;
    for (const auto& request : server.Requests())
        if (request.path == "/control.png")
            controlHadCookie = request.Header("Cookie").find("secret-session") != std::string::npos;
    ASSERT_TRUE(controlHadCookie);

    QPointer<CNoticePopupDlg> popup = Open("<img src=\"" + server.Url("/pixel.png") + "\">");
    ASSERT_TRUE(Pump([&] { return server.RequestCount("/pixel.png") > 0; }));
    for (const auto& request : server.Requests()) {
        if (request.path == "/pixel.png") {
            EXPECT_EQ(request.Header("Cookie"), "");
        }
    }
    EXPECT_TRUE(popup->Profile()->isOffTheRecord());
}

TEST_F(NoticePopupWebTest, FramesLoadNeitherALocalFileNorAWebPage) {
    server.SetRoute("/frame", test::HttpResponse::Of(200, "<p>frame</p>"));
    const std::string html = "<iframe id=f src=\"file:///etc/hostname\"></iframe><iframe id=g src=\"" +
        server.Url("/frame") + "\"></iframe>";
    QPointer<CNoticePopupDlg> popup = Open(html);
    ASSERT_TRUE(popup);
    // Give a frame time to load if it were allowed to.
    Pump([] { return false; }, 1000);
    QWebEnginePage* page = popup->View()->page();
    EXPECT_EQ(Evaluate(page, QStringLiteral("(function(){var d=document.getElementById('f').contentDocument;"
                                            "return d ? d.documentElement.innerText : 'unreadable';})()"))
                  .toString(),
              QString());
    EXPECT_EQ(server.RequestCount("/frame"), 0u);
}

TEST_F(NoticePopupWebTest, NoFileHoldsTheText) {
    const QByteArray marker = "notice-text-4f1c9a";
    QPointer<CNoticePopupDlg> popup = Open("<p>" + marker.toStdString() + "</p>");
    ASSERT_TRUE(popup);
    EXPECT_EQ(Evaluate(popup->View()->page(), QStringLiteral("document.body.innerText")).toString(),
              QString::fromLatin1(marker));
    EXPECT_TRUE(FilesHolding(QDir::tempPath(), marker).isEmpty()) << FilesHolding(QDir::tempPath(), marker)
                                                                          .join(u' ')
                                                                          .toStdString();
    EXPECT_TRUE(FilesHolding(QString::fromStdString(home->Str()), marker).isEmpty());
    EXPECT_TRUE(QString::fromLocal8Bit(qgetenv("TMPDIR")).startsWith(QString::fromStdString(g_dir->Str())));
}

TEST_F(NoticePopupWebTest, TheCountdownClosesItAndClearingTheBoxKeepsItOpen) {
    QPointer<CNoticePopupDlg> popup = Open("<p>x</p>");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->AutoCloseBox()->isChecked());
    EXPECT_TRUE(popup->Timer().isActive());
    EXPECT_EQ(popup->Timer().interval(), 1000);
    // From the start again, with short seconds: 9 down to 1, then closed.
    popup->AutoCloseBox()->setChecked(false);
    popup->SetTickInterval(30);
    auto labels = std::make_shared<QStringList>();
    QObject::connect(&popup->Timer(), &QTimer::timeout, popup, [labels, popup] {
        if (popup->isVisible()) // the tick that closes it changes no label
            labels->append(popup->CountdownLabel()->text());
    });
    popup->AutoCloseBox()->setChecked(true);
    EXPECT_EQ(popup->CountdownLabel()->text(), QStringLiteral("10초 후 자동으로 닫힙니다."));
    ASSERT_TRUE(Pump([&] { return popup.isNull(); }));
    QStringList expected;
    for (int s = 9; s >= 1; --s)
        expected << QString::fromStdString(CNoticePopupPresenter::CountdownText(s));
    EXPECT_EQ(*labels, expected);

    QPointer<CNoticePopupDlg> second = Open("<p>y</p>");
    ASSERT_TRUE(second);
    second->SetTickInterval(30);
    second->AutoCloseBox()->setChecked(false);
    EXPECT_FALSE(second->Timer().isActive());
    EXPECT_TRUE(second->CountdownLabel()->isHidden());
    uint32_t stored = 9;
    g_AppDatabase.GetAutoCloseNote(&stored);
    EXPECT_EQ(stored, 0u);
    Pump([] { return false; }, 500);
    EXPECT_TRUE(second);
    // The next popup opens without a countdown; ticking the box starts one.
    QPointer<CNoticePopupDlg> third = Open("<p>z</p>");
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->AutoCloseBox()->isChecked());
    EXPECT_FALSE(third->Timer().isActive());
    third->SetTickInterval(30);
    third->AutoCloseBox()->setChecked(true);
    EXPECT_TRUE(third->Timer().isActive());
    ASSERT_TRUE(Pump([&] { return third.isNull(); }));
    g_AppDatabase.GetAutoCloseNote(&stored);
    EXPECT_EQ(stored, 1u);
}

TEST_F(NoticePopupWebTest, UserClicksOnLinksGoToTheBrowserOrTheLinkPath) {
    g_AppDatabase.SetAutoCloseNote(0);
    const std::string style = " style=\"display:block;width:300px;height:30px\"";
    const std::string html = "<a id=p" + style + " href=\"vel://|file|밥|\\s|가나 다.txt|10|/\">받기</a>"
                             "<a id=w" + style + " href=\"" + server.Url("/page") + "\">web</a>"
                             "<a id=n" + style + " target=_blank href=\"" + server.Url("/new") + "\">new</a>";
    QPointer<CNoticePopupDlg> popup = Open(html);
    ASSERT_TRUE(popup);
    // A click made by a script is no user's: nothing arrives.
    Evaluate(popup->View()->page(), QStringLiteral("document.getElementById('p').click(); 1"));
    Pump([] { return false; }, 500);
    EXPECT_TRUE(programLinks.empty());
    ClickElement(popup, QStringLiteral("p"));
    ASSERT_TRUE(Pump([&] { return !programLinks.empty(); }));
    EXPECT_EQ(programLinks[0], "vel://|file|밥|\\s|가나 다.txt|10|/");
    ClickElement(popup, QStringLiteral("w"));
    ASSERT_TRUE(Pump([&] { return !webLinks.empty(); }));
    EXPECT_EQ(webLinks[0], server.Url("/page"));
    ClickElement(popup, QStringLiteral("n"));
    ASSERT_TRUE(Pump([&] { return webLinks.size() >= 2; }));
    EXPECT_EQ(webLinks[1], server.Url("/new"));
    // The popup itself went nowhere.
    Pump([] { return false; }, 300);
    EXPECT_EQ(server.RequestCount("/page"), 0u);
    EXPECT_EQ(server.RequestCount("/new"), 0u);
    EXPECT_EQ(Evaluate(popup->View()->page(), QStringLiteral("document.links.length")).toInt(), 3);
    EXPECT_EQ(programLinks.size(), 1u);
}

// While another process holds "registry.db" the popup opens at once with
// its box disabled and no countdown yet; let go, the setting shows and the
// count starts. A change made while the file is held, the popup closed
// meanwhile, is stored through the runner that outlives the popups.
TEST_F(NoticePopupWebTest, WhileTheRegistryIsHeldTheBoxWaitsDisabledAndAChangeIsStoredAfter) {
    g_AppDatabase.SetAutoCloseNote(1);
    QObject owner;
    CHeldFileSteps steps(&owner);
    CNoticePopupDlg::SetSettingSteps(&steps);
    // The popups of the other tests keep runners of their own, whatever this one ends with.
    struct CForget {
        ~CForget() { CNoticePopupDlg::SetSettingSteps(nullptr); }
    } forget;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);

    const auto start = std::chrono::steady_clock::now();
    QPointer<CNoticePopupDlg> popup = new CNoticePopupDlg("<p>x</p>", {}, {});
    popup->show();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldRegistryAtOnce);
    EXPECT_FALSE(popup->AutoCloseBox()->isEnabled());
    EXPECT_FALSE(popup->Timer().isActive());
    EXPECT_TRUE(popup->CountdownLabel()->isHidden());
    bool answered = false;
    QMetaObject::invokeMethod(popup, [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(Pump([&] { return answered; }, 3000));
    hold->Release();
    ASSERT_TRUE(Pump([&] { return popup->AutoCloseBox()->isEnabled(); }));
    EXPECT_TRUE(popup->AutoCloseBox()->isChecked());
    EXPECT_TRUE(popup->Timer().isActive());
    EXPECT_FALSE(popup->CountdownLabel()->isHidden());

    hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    popup->AutoCloseBox()->setChecked(false);
    EXPECT_FALSE(popup->Timer().isActive());
    popup->close();
    ASSERT_TRUE(Pump([&] { return popup.isNull(); }));
    EXPECT_TRUE(steps.Waiting());
    hold->Release();
    std::uint32_t stored = 9;
    EXPECT_TRUE(Pump([&] {
        g_AppDatabase.GetAutoCloseNote(&stored);
        return stored == 0 && !steps.Waiting();
    }));
}
