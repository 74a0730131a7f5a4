// One QApplication for the whole test program, on the offscreen platform so
// that no display is needed. Created in a GoogleTest environment because the
// shared test main knows nothing of Qt.

#include "WidgetTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <gtest/gtest.h>

namespace velodar::test {

namespace {

// GoogleTest calls SetUp once before the first test and TearDown once after the last. The single
// QApplication therefore lives across every test in the program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform has to be set before the QApplication is built, because that is when the
        // platform plugin is picked.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // These are static because QApplication keeps using argc and argv for as long as it
        // exists. Stack locals would go out of scope when SetUp returns.
        static int argc = 1;
        static char name[] = "test_controls_skin";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        // A fixed font with Korean glyphs, so that shots look the same on
        // every machine that has it.
        QFont f(QStringLiteral("NanumGothic"));
        // A pixel size, rather than a point size, keeps glyph size apart from the screen's DPI.
        f.setPixelSize(12);
        QApplication::setFont(f);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// The call runs at static initialisation, before the test main starts the tests, and GoogleTest
// takes ownership of the environment. The variable only exists to make that call.
[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QString ShotFolder() {
    // The folder is worked out from the test program's own directory, not from the current working
    // directory.
    QDir dir(QCoreApplication::applicationDirPath());
    // Test programs live in <build>/bin (or <build>/tests); the shots go to
    // <build>/control-shots.
    if (dir.dirName() == QLatin1String("tests") || dir.dirName() == QLatin1String("bin"))
        dir.cdUp();
    // mkpath creates the folder on first use and does nothing when it already exists.
    dir.mkpath(QStringLiteral("control-shots"));
    return dir.filePath(QStringLiteral("control-shots"));
}

bool SaveShot(const QImage& image, const QString& name) {
    // This returns false when the PNG cannot be written.
    return image.save(QDir(ShotFolder()).filePath(name + QStringLiteral(".png")));
}

// sendEvent delivers the event at once, without the event queue, so the widget's state has already
// changed when this returns. The global position comes from mapToGlobal, so the widget needs no
// real screen.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local(pos);
    QMouseEvent e(type, local, QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A press reports the left button both as the cause and as held. A release reports it as the cause
// with nothing held, which is the state after the event.
void Press(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
void Move(QWidget* w, QPoint pos, bool held) {
    // A move never has a causing button. `held` only decides whether the left button counts as
    // held down.
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton);
}
void Release(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
// Only the double-click event is sent here, with no release. Callers send Release themselves.
void DoubleClick(QWidget* w, QPoint pos) {
    SendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
}

void Enter(QWidget* w, QPoint pos) {
    const QPointF local(pos);
    // The local point is passed as both the local and the scene position.
    QEnterEvent e(local, local, QPointF(w->mapToGlobal(pos)));
    QCoreApplication::sendEvent(w, &e);
}

void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Press and release both carry the same autoRepeat flag and no text.
void Key(QWidget* w, int key, bool autoRepeat) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &release);
}

QImage Render(QWidget* w) {
    QImage image(w->size(), QImage::Format_RGB32);
    // Magenta marks any pixel the widget leaves unpainted.
    image.fill(Qt::magenta);
    w->render(&image);
    return image;
}

// These fixed colours keep pixel checks independent of the platform's style and palette. Roles
// that are not set keep QPalette's defaults.
QPalette FixedPalette() {
    QPalette p;
    p.setColor(QPalette::Button, QColor(240, 240, 240));
    p.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::Text, QColor(0, 0, 0));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(109, 109, 109));
    p.setColor(QPalette::Light, QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, QColor(227, 227, 227));
    p.setColor(QPalette::Dark, QColor(160, 160, 160));
    p.setColor(QPalette::Shadow, QColor(105, 105, 105));
    p.setColor(QPalette::Highlight, QColor(0, 120, 215));
    return p;
}

// The result of save is not checked, so the path comes back whether or not the file was written.
QString WriteSolidPng(const QString& folder, const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    return path;
}

} // namespace velodar::test
