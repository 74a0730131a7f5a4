#pragma once
// Helpers of the widget tests: synthetic mouse and key events sent straight
// to a widget, rendering into an image, a fixed palette, and the folder where
// the tests leave a picture of every control for a person to look at.

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace velodar::test {

QString ShotFolder();
bool SaveShot(const QImage& image, const QString& name);

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons);
void Press(QWidget* w, QPoint pos);
void Move(QWidget* w, QPoint pos, bool held);
void Release(QWidget* w, QPoint pos);
void DoubleClick(QWidget* w, QPoint pos);
void Enter(QWidget* w, QPoint pos);
void Leave(QWidget* w);
void Key(QWidget* w, int key, bool autoRepeat = false);

// The widget painted into an image of its size (magenta where it paints
// nothing).
QImage Render(QWidget* w);
QPalette FixedPalette();
QString WriteSolidPng(const QString& folder, const QString& name, QSize size, QColor colour);

} // namespace velodar::test
