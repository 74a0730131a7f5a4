#pragma once
// How the program's dialogs stack, decided in one place for every dialog
// (the program's own, message boxes, file pickers, the web popup):
//
//  - A dialog shown while another modal window is up becomes that window's
//    transient child: it stacks above it and is never blocked by it, so it
//    stays usable and closable; the window below is usable again once it
//    has gone. A window of its own (no parent, the plain window type)
//    stays apart, as a window-modal dialog does not block it.
//  - A modal dialog blocks only the windows it stands on (window modal),
//    never the whole program: the tray icon, its menu and the sliding
//    popups answer while any dialog is open.
//  - A window that such a dialog blocks passes on the activation it gets
//    (a click on it, the window manager's choice) to the dialog on top of
//    it: the dialog comes forward and takes the keys, which the blocked
//    window would drop.
//
// Installed once on the application object (window thread).

#include <QObject>

class QDialog;
class QWindow;

namespace velodar {

class CModalityGuard : public QObject {
public:
    explicit CModalityGuard(QObject* parent = nullptr);

    // Applies the first two rules to a dialog that is about to be shown.
    static void Place(QDialog* dialog);
    // The shown window-modal window that blocks `window` and stands highest
    // above it (no other such window stands on it); null when none does.
    static QWindow* BlockingDialog(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velodar
