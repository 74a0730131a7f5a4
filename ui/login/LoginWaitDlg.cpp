#include "ui/login/LoginWaitDlg.h"

#include "ui/login/LoginTexts.h"
#include "ui/login/WindowManagerButtons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velodar {

CLoginWaitDlg::CLoginWaitDlg(QWidget* parent)
    // A title bar with the close box only (its Cancel); minimising or
    // maximising a modal dialog would only hide what its window waits for.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::applicationName());
    m_label = new QLabel(this);
    m_label->setObjectName(QString::number(IDC_LOGINWAIT_TEXT));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setMinimumSize(260, 48);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    // A fixed size: nothing to maximise or stretch.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowModality(Qt::WindowModal);
}

CLoginWaitDlg::~CLoginWaitDlg() = default;

void CLoginWaitDlg::SetText(const QString& text) {
    if (m_state.SetText(text))
        m_label->setText(m_state.Text());
}

void CLoginWaitDlg::ShowWait() {
    if (m_state.IsShown())
        return;
    m_finishing = false;
    open();
}

void CLoginWaitDlg::Finish() {
    m_finishing = true;
    done(0);
    m_state.SetShown(false);
    m_finishing = false;
}

void CLoginWaitDlg::reject() {
    if (m_finishing)
        QDialog::reject();
}

void CLoginWaitDlg::showEvent(QShowEvent* e) {
    // The close box is the only one it honours (a Cancel).
    AskWindowManagerButtons(this, EWindowButtons::CloseOnly);
    m_state.SetShown(true);
    QDialog::showEvent(e);
}

void CLoginWaitDlg::closeEvent(QCloseEvent* e) {
    if (m_finishing) {
        QDialog::closeEvent(e);
        return;
    }
    // The person's close: the dialog's Cancel.
    e->accept();
    Finish();
    emit cancelled();
}

void CLoginWaitDlg::keyPressEvent(QKeyEvent* e) {
    // Every key is swallowed, so none reaches the default button or the
    // parent either.
    e->accept();
}

} // namespace velodar
