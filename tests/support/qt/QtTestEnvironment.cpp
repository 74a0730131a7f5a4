// One QApplication for a window test program, on the offscreen platform, with
// a fixed font that has Korean glyphs (so pictures look the same on every
// machine that has it). Linked as an object into each window test program,
// since the shared test main knows nothing of Qt.

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Windows with a web view (the main window's home page and
        // advertising window) start the web engine: tests run as root in
        // containers, where its sandbox cannot start.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "velodar-window-test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("velodar"));
        // The program never ends when its last window closes; its tests neither.
        QApplication::setQuitOnLastWindowClosed(false);
        QFont f(QStringLiteral("NanumGothic"));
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

[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
