// One QApplication for the test program, on the offscreen platform.

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    // The platform is chosen when QApplication is built, so the variable is set first. argc and
    // argv are static because QApplication keeps references to them for its whole life, and one
    // 12-pixel NanumGothic font makes the text widths the tests measure depend on a single font.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_ui_pages";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QFont f(QStringLiteral("NanumGothic"));
        f.setPixelSize(12);
        QApplication::setFont(f);
    }
    // This runs once, after every test of the program, so all widgets have been destroyed by then.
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
