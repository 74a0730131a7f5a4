#pragma once
// The dialog that covers the login chain. Only the program ends it: every
// key, the close box and the window manager's close do nothing; Finish()
// closes it. It is shown with ShowWait(), which returns at once (window
// modal on its parent), so the window thread runs on and feeds the chain
// while it is up.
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

public slots:
    // Refused: neither Escape nor the close box ends the wait.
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
