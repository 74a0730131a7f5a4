#include "ui/notes/NoteSendDlg.h"

#include "controls/skin/PlainText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/TypingLimit.h"
#include "ui/notes/StripButton.h"

namespace velodar {
namespace {

QMessageBox* OpenBox(QWidget* parent, const std::string& text) {
    QMessageBox* box = NewAppMessageBox(QMessageBox::Information, QString::fromStdString(text), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("noteMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

} // namespace

CNoteSendDlg::CNoteSendDlg(int mode, const std::string& userId, const std::string& text,
                           CNoteSendPresenter::CSender sender, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_sender(std::move(sender)) {
    const CNoteSendLook look = CNoteSendPresenter::Look(mode);
    setObjectName(QStringLiteral("noteSendDialog"));
    setWindowTitle(QString::fromStdString(look.caption));
    setWindowIcon(QIcon(CResourceImages::Icon(128)));

    // The ID as every window shows names; the one sent to stays as given
    // while the field still shows it.
    m_givenUserId = userId;
    m_userId = new QLineEdit(ShownText(QString::fromStdString(userId)), this);
    m_userId->setObjectName(QStringLiteral("noteUserId"));
    // The characters the edit takes; the send counts the bytes.
    m_userId->setMaxLength(CNoteSendPresenter::kMaxUserIdBytes);
    m_userId->setReadOnly(look.readOnly);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("noteText"));
    // A note read here is shown by the same rule, its line breaks kept; a
    // note to be written starts from the text as given.
    m_text->setPlainText(look.readOnly ? ShownText(QString::fromStdString(text), true) : QString::fromStdString(text));
    m_text->setReadOnly(look.readOnly);
    m_text->setTabChangesFocus(true);
    // As the ID edit stops at its length, the text stops at what a note may carry.
    LimitTypedWireBytes(m_text, CNoteSendPresenter::kMaxTextBytes);

    m_send = new CStripButton(380, QStringLiteral("새쪽지 보내기"), this);
    m_send->setObjectName(QStringLiteral("noteSend"));
    m_answer = new CStripButton(379, QStringLiteral("답장"), this);
    m_answer->setObjectName(QStringLiteral("noteAnswer"));
    m_close = new CStripButton(160, QStringLiteral("닫기"), this);
    m_close->setObjectName(QStringLiteral("noteClose"));
    m_send->setVisible(look.sendShown);
    m_answer->setVisible(look.answerShown);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("아이디"), this), 0, 0);
    grid->addWidget(m_userId, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("내용"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(m_text, 1, 1);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(m_send);
    row->addWidget(m_answer);
    row->addWidget(m_close);
    grid->addLayout(row, 2, 0, 1, 2);
    resize(340, 260);

    connect(m_send, &QAbstractButton::clicked, this, &CNoteSendDlg::Send);
    connect(m_userId, &QLineEdit::returnPressed, this, &CNoteSendDlg::Send);
    connect(m_close, &QAbstractButton::clicked, this, [this] { done(1); });
    connect(m_answer, &QAbstractButton::clicked, this, [this] { done(kNoteReply); });

    if (look.focus == CNoteSendLook::FocusUserId)
        m_userId->setFocus();
    else if (look.focus == CNoteSendLook::FocusText)
        m_text->setFocus();
    else
        m_close->setFocus();
}

void CNoteSendDlg::Send() {
    const QString typed = m_userId->text();
    const std::string userId =
        typed == ShownText(QString::fromStdString(m_givenUserId)) ? m_givenUserId : typed.toStdString();
    const CNoteSendOutcome outcome = CNoteSendPresenter::Send(m_mode, userId,
                                                              m_text->toPlainText().toStdString(), m_sender);
    if (outcome.close) {
        done(1);
        return;
    }
    ShowMessage(outcome.message);
}

void CNoteSendDlg::ShowMessage(const std::string& text) {
    m_lastMessage = text;
    if (m_box)
        m_box->close();
    m_box = OpenBox(this, text);
}

void CNoteSendDlg::keyPressEvent(QKeyEvent* event) {
    // Enter reaches here only outside the two edits (the ID edit sends on
    // its own, the text takes it as a line break).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

CNoteSendDlg* OpenNoteSendDialog(QWidget* parent, int mode, const std::string& userId, const std::string& text,
                                 bool loggedIn, CNoteSendPresenter::CSender sender,
                                 Qt::WindowModality modality) {
    if (const auto refusal = CNoteSendPresenter::OpeningRefusal(mode, loggedIn)) {
        OpenBox(parent, *refusal);
        return nullptr;
    }
    auto* dialog = new CNoteSendDlg(mode, userId, text, std::move(sender), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(modality);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace velodar
