#pragma once
// The widget tests' shared pieces: one QApplication for the whole run on
// the offscreen platform (made by an environment registered in
// QtTestEnv.cpp), and the folder that receives the controls' pictures.

#include <QImage>
#include <QString>

class QWidget;

namespace velodar::test {

// <build>/control-shots, created on first use.
QString ShotsDir();

// Paints the widget (at its current size) into an image.
QImage Grab(QWidget* widget);

// Writes the image as <ShotsDir>/<name>.png.
void SaveShot(const QImage& image, const QString& name);

} // namespace velodar::test
