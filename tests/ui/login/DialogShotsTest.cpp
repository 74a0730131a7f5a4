// Pictures of the four dialogs, left in <build>/login-shots for a person to
// look at; each is checked to show more than one colour.

#include "LoginFixture.h"

#include "controls/skin/ResourceImages.h"
#include "engine/browse/BrowseHistory.h"
#include "ui/login/HistoryDlg.h"
#include "ui/login/LoginDlg.h"
#include "ui/login/LoginWaitDlg.h"
#include "ui/login/SplashDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>

namespace velodar {
namespace {

using DialogShots = test::LoginFixture;

// Finds the folder beside the test binary, stepping up one level when that folder is named "bin"
// or "tests". It creates login-shots there and returns login-shots/<name>.png; a binary in
// <build>/tests gives <build>/login-shots/login.png.
QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("login-shots"));
    return dir.filePath(QStringLiteral("login-shots/") + name + QStringLiteral(".png"));
}

// Counts the distinct pixel values, sampling every second row and column (a quarter of the
// pixels). A render that left a single fill would count 1.
int Colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

// Fills with magenta before rendering, so any part the widget leaves undrawn is still one colour;
// more than 2 colours then means the dialog drew something of its own.
QImage Shot(QWidget* w, const QString& name) {
    w->show();
    // Lets events run for a while after show so that layout and first paint settle before render.
    test::ProcessEvents(20);
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    w->render(&image);
    image.save(ShotPath(name));
    return image;
}

TEST_F(DialogShots, EveryDialogDrawsSomething) {
    // The shipped pictures, as the program finds them beside itself.
    CResourceImages::SetFolder(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("res/images")));
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetUserPW("pw1");
    ASSERT_EQ(AddToBrowseHistory("bob"), 1);
    ASSERT_EQ(AddToBrowseHistory("가나다"), 1);

    CLoginDlg login;
    EXPECT_GT(Colours(Shot(&login, QStringLiteral("login"))), 2);
    CLoginWaitDlg wait;
    wait.SetText(QStringLiteral("서버에 연결중입니다..."));
    wait.ShowWait();
    EXPECT_GT(Colours(Shot(&wait, QStringLiteral("login-wait"))), 2);
    wait.Finish();
    CHistoryDlg history;
    EXPECT_GT(Colours(Shot(&history, QStringLiteral("history"))), 2);
    SetDword("LISTENPORT", 0); // no probe: nothing binds a real port here
    CSplashDlg splash("127.0.0.1", 9);
    const QImage picture = Shot(&splash, QStringLiteral("splash"));
    // The picture was already saved; the check on its colours is skipped only when the splash
    // image file cannot be found.
    if (splash.Picture().IsNull())
        GTEST_SKIP() << "the splash picture is not beside the test program";
    EXPECT_GT(Colours(picture), 2);
}

} // namespace
} // namespace velodar
