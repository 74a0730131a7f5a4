/*
 * Creates one QApplication on the offscreen platform for the whole test run, through a gtest
 * global environment. It also provides helpers that paint a widget into an image and save it as a
 * PNG in a control-shots folder beside the build's binary folder.
 */
#include "QtTestEnv.h"

#include "platform/os/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QWidget>

#include <memory>

namespace velodar::test {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must be set before the QApplication exists, because the platform plugin is chosen when
        // it is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // A fixed font keeps the painted pictures the same on every machine.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        QApplication::setFont(font);
    }
    void TearDown() override { m_app.reset(); }

private:
    // Kept as members because QApplication needs argc and argv to stay valid for its whole life.
    int m_argc = 1;
    char m_name[32] = "test_controls_report";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// gtest takes ownership of the environment and runs its SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QString ShotsDir() {
    QDir dir(QString::fromStdString(GetExecutableFolder()));
    // Test programs live in <build>/bin; the pictures go beside it.
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("control-shots"));
    return dir.filePath(QStringLiteral("control-shots"));
}

QImage Grab(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    // Magenta marks any pixel that the widget leaves unpainted.
    image.fill(Qt::magenta);
    widget->render(&image);
    return image;
}

void SaveShot(const QImage& image, const QString& name) {
    image.save(QDir(ShotsDir()).filePath(name + QStringLiteral(".png")), "PNG");
}

} // namespace velodar::test
