// How the program's dialogs stack: a modal dialog blocks only the window it
// stands on (a window of its own, like the tray icon's, answers), and a
// dialog that comes while another modal one runs stands on that one, is
// never blocked by it, and blocks it until it goes; a window such a dialog
// blocks hands the activation it gets on to the dialog on top of it.

#include "ui/main/ModalityGuard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace velodar;

namespace {

// A window (or dialog) that counts how often it was blocked and unblocked.
template <typename Base>
class Counting : public Base {
public:
    using Base::Base;
    int blocked = 0;
    int unblocked = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked)
            ++blocked;
        else if (e->type() == QEvent::WindowUnblocked)
            ++unblocked;
        return Base::event(e);
    }
};
using CountingWindow = Counting<QWidget>;
using CountingDialog = Counting<QDialog>;

class ModalityGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->installEventFilter(&guard);
        main.resize(400, 300);
        main.show();
        tray.resize(22, 22);
        tray.show();
    }
    void TearDown() override { qApp->removeEventFilter(&guard); }

    // Runs `inside` once `dialog` is up in its own loop, then ends it.
    static void RunModal(QDialog& dialog, const std::function<void()>& inside) {
        QTimer::singleShot(0, &dialog, [&] {
            inside();
            dialog.reject();
        });
        dialog.exec();
    }

    CModalityGuard guard;
    CountingWindow main;
    CountingWindow tray;
};

TEST_F(ModalityGuardTest, AModalDialogBlocksOnlyTheWindowItStandsOn) {
    // exec() would make both dialogs block the whole program.
    CountingDialog settings(&main);
    QMessageBox box(QMessageBox::Information, QStringLiteral("벨로다"), QStringLiteral("확인"), QMessageBox::Ok, &main);
    for (QDialog* dialog : {static_cast<QDialog*>(&settings), static_cast<QDialog*>(&box)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        const int trayBlocked = tray.blocked;
        const int mainBlocked = main.blocked;
        RunModal(*dialog, [&] {
            EXPECT_EQ(dialog->windowHandle()->modality(), Qt::WindowModal);
            EXPECT_EQ(QGuiApplication::modalWindow(), dialog->windowHandle());
        });
        EXPECT_EQ(tray.blocked, trayBlocked) << "the tray's window was blocked";
        EXPECT_EQ(main.blocked, mainBlocked + 1);
    }
}

TEST_F(ModalityGuardTest, ADialogThatComesWhileAModalOneRunsStandsOnItAndIsNeverBlockedByIt) {
    CountingDialog login(&main);
    // Both the window-modal kind (a popup opened with open()) and a plain
    // window that comes up meanwhile (the notes box, a help page).
    const struct {
        const char* name;
        bool modal;
    } cases[] = {{"window modal", true}, {"modeless", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingDialog popup(&main);
        RunModal(login, [&] {
            const int loginBlocked = login.blocked;
            if (c.modal)
                popup.open();
            else
                popup.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(popup.windowHandle()->transientParent(), login.windowHandle());
            // (Made for its parent, it may be blocked for a moment before
            // it stands on the dialog: what counts is that it is not now.)
            EXPECT_EQ(popup.blocked, popup.unblocked) << "the new window is blocked by the one below";
            EXPECT_EQ(login.blocked, loginBlocked + (c.modal ? 1 : 0));
            popup.close();
            QCoreApplication::processEvents();
            EXPECT_EQ(login.unblocked, login.blocked) << "the one below stayed blocked";
        });
    }
    EXPECT_EQ(tray.blocked, 0);
}

// A window of its own (no parent, the plain window type, as the scans are)
// shown while a window-modal dialog is up stays apart from it: not tied to
// it, never blocked by it, and another one beside it likewise.
TEST_F(ModalityGuardTest, AWindowOfItsOwnStaysApartFromTheModalDialog) {
    CountingDialog settings(&main);
    RunModal(settings, [&] {
        CountingDialog first;
        first.setWindowFlags(Qt::Window);
        CountingDialog second;
        second.setWindowFlags(Qt::Window);
        first.show();
        second.show();
        QCoreApplication::processEvents();
        for (CountingDialog* own : {&first, &second}) {
            EXPECT_EQ(own->windowHandle()->transientParent(), nullptr);
            EXPECT_EQ(own->blocked, own->unblocked) << "the settings block a window of its own";
            EXPECT_EQ(CModalityGuard::BlockingDialog(own->windowHandle()), nullptr);
        }
        EXPECT_EQ(QGuiApplication::modalWindow(), settings.windowHandle());
    });
}

// The notes box on the main window and its note dialog on the box, both
// window modal: an activation of the main window or of the box goes on to
// the note dialog (the one that blocks both and stands highest), never to
// a window beside them; once the note dialog has gone, to the box.
TEST_F(ModalityGuardTest, AWindowThatAModalDialogBlocksHandsItsActivationOnToIt) {
    CountingDialog box(&main);
    box.setWindowModality(Qt::WindowModal);
    box.show();
    CountingDialog note(&box);
    note.setWindowModality(Qt::WindowModal);
    note.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(note.windowHandle()->transientParent(), box.windowHandle());
    EXPECT_EQ(CModalityGuard::BlockingDialog(main.windowHandle()), note.windowHandle());
    EXPECT_EQ(CModalityGuard::BlockingDialog(box.windowHandle()), note.windowHandle());
    EXPECT_EQ(CModalityGuard::BlockingDialog(note.windowHandle()), nullptr);
    EXPECT_EQ(CModalityGuard::BlockingDialog(tray.windowHandle()), nullptr);

    const auto settle = [](QWindow* expected) {
        for (int i = 0; i < 200 && QGuiApplication::focusWindow() != expected; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return QGuiApplication::focusWindow() == expected;
    };
    for (QWidget* clicked : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&box)}) {
        // From a window beside them, which keeps what it gets.
        tray.windowHandle()->requestActivate();
        EXPECT_TRUE(settle(tray.windowHandle()));
        clicked->windowHandle()->requestActivate();
        EXPECT_TRUE(settle(note.windowHandle())) << "the activation stayed on a blocked window";
    }

    note.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(CModalityGuard::BlockingDialog(main.windowHandle()), box.windowHandle());
    main.windowHandle()->requestActivate();
    EXPECT_TRUE(settle(box.windowHandle()));
    box.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(CModalityGuard::BlockingDialog(main.windowHandle()), nullptr);
    main.windowHandle()->requestActivate();
    EXPECT_TRUE(settle(main.windowHandle()));
}

} // namespace
