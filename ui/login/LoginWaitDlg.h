#pragma once
// The dialog that covers the login chain (and the start's wait for a held
// "registry.db"). The program ends it with Finish(); every key is
// swallowed, so no key ends it. Its close box (the window manager's close)
// is its Cancel: the dialog closes and says so with cancelled(); what it
// covered goes on unless its owner stops it (the login chain goes on and
// ends in its log lines, as without the dialog). It is shown with
// ShowWait(), which returns at once (window modal on its parent), so the
// window thread runs on and feeds the chain while it is up.
//
// Window thread only.

#include "ui/login/LoginWaitState.h"

#include <QDialog>

class QLabel;

namespace velodar {

class CLoginWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginWaitDlg(QWidget* parent = nullptr);
    ~CLoginWaitDlg() override;

    // A non-empty text replaces the shown one (at once while shown).
    void SetText(const QString& text);
    QString Text() const { return m_state.Text(); }

    // Shows the dialog and returns at once; nothing while it is shown.
    void ShowWait();
    // Ends the wait: the dialog closes (result 0) and is no longer shown.
    void Finish();
    bool IsShown() const { return m_state.IsShown(); }

    QLabel* TextLabel() const { return m_label; }

signals:
    // The person closed the dialog (not Finish()).
    void cancelled();

public slots:
    // Refused: Escape does not end the wait (the close box does, through
    // closeEvent).
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    CLoginWaitState m_state;
    QLabel* m_label = nullptr;
    bool m_finishing = false;
};

} // namespace velodar
