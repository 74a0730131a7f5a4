// A box whose answer ends the program, with its keys guarded: a key held
// down from before the box came repeats into it without answering it, also
// after it is let go; a tap (pressed and let go while the box is up)
// answers it.

#include "ui/main/HeldKeyGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

void Send(QObject* to, QEvent::Type type, int key, bool repeat = false) {
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
    QCoreApplication::sendEvent(to, &event);
}

TEST(HeldKeyGuard, AHeldKeyNeverAnswersTheBoxAndATapDoes) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok);
    CHeldKeyGuard guard;
    qApp->installEventFilter(&guard);
    int finished = 0;
    QObject::connect(&box, &QDialog::finished, [&] { ++finished; });
    box.open();
    ASSERT_TRUE(test::Pump([&] { return box.isVisible(); }, 5000));
    QObject* target = box.defaultButton() ? static_cast<QObject*>(box.defaultButton()) : &box;

    // Held from before the box: its release went first (its press came to
    // another window), then it repeats as pairs and as presses alone.
    Send(target, QEvent::KeyRelease, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) {
        Send(target, QEvent::KeyPress, Qt::Key_Return);
        Send(target, QEvent::KeyRelease, Qt::Key_Return);
    }
    Send(target, QEvent::KeyPress, Qt::Key_Return);
    Send(target, QEvent::KeyPress, Qt::Key_Return, true);
    test::Pump([] { return false; }, 4 * CHeldKeyGuard::kRepeatGapMs);
    EXPECT_EQ(finished, 0) << "a repeating key answered the box";
    // Let go at last: still no answer.
    Send(target, QEvent::KeyRelease, Qt::Key_Return);
    test::Pump([] { return false; }, 4 * CHeldKeyGuard::kRepeatGapMs);
    EXPECT_EQ(finished, 0) << "the release of a held key answered the box";
    EXPECT_TRUE(box.isVisible());

    // A tap answers, once it is sure no repeat followed.
    Send(target, QEvent::KeyPress, Qt::Key_Return);
    Send(target, QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(test::Pump([&] { return finished == 1; }, 5000)) << "a tap did not answer the box";
    EXPECT_EQ(box.result(), QMessageBox::Ok);
    qApp->removeEventFilter(&guard);
}

} // namespace
