#pragma once
// How the program's dialogs stack, decided in one place for every dialog
// (the program's own, message boxes, file pickers, the web popup):
//
//  - A dialog shown while another modal window is up becomes that window's
//    transient child: it stacks above it and is never blocked by it, so it
//    stays usable and closable; the window below is usable again once it
//    has gone.
//  - A modal dialog blocks only the windows it stands on (window modal),
//    never the whole program: the tray icon, its menu and the sliding
//    popups answer while any dialog is open.
//
// Installed once on the application object (window thread).

#include <QObject>

class QDialog;

namespace velodar {

class CModalityGuard : public QObject {
public:
    explicit CModalityGuard(QObject* parent = nullptr) : QObject(parent) {}

    // Applies the two rules to a dialog that is about to be shown.
    static void Place(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velodar
