/*
 * Builds the add or change dialog for one user-list entry and keeps both fields within their CP949
 * byte limits. The constructor fills the ID and description from the given entry, cut to size.
 * Limit then makes every later edit cut back the same way through CutToBytes. Entry reads both
 * fields back as a row. In add mode only, accept refuses an empty ID, saying so through the given
 * callback or a message box.
 */
#include "ui/friends/UserEntryDlg.h"

#include "controls/skin/AppMessageBox.h"
#include "platform/text/Cp949.h"
#include "ui/friends/FriendTexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velodar {

CUserIdDlg::CUserIdDlg(EMode mode, const CUserListRow& entry, QWidget* parent,
                             std::function<void(const std::string&)> showMessage)
    : QDialog(parent), m_mode(mode), m_showMessage(std::move(showMessage)) {
    setWindowTitle(QString::fromUtf8(mode == Add ? kAddDialogTitle : kChangeDialogTitle));
    setObjectName(QString::fromLatin1(mode == Add ? "userIdDlg" : "userEditDlg"));
    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("userIdEdit"));
    m_desc = new QLineEdit(this);
    m_desc->setObjectName(QStringLiteral("descriptionEdit"));
    // The fields are filled before Limit connects its handler, so the given values must be cut
    // here; a 30-byte ID keeps only the whole characters that fit in 20 bytes.
    m_id->setText(CutToBytes(QString::fromStdString(entry.userId), kUserIdMaxBytes));
    m_desc->setText(CutToBytes(QString::fromStdString(entry.description), kDescriptionMaxBytes));
    Limit(m_id, kUserIdMaxBytes);
    Limit(m_desc, kDescriptionMaxBytes);

    m_ok = new QPushButton(QStringLiteral("확인"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CUserIdDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CUserIdDlg::reject);
    // Enter in a field confirms the dialog.
    connect(m_id, &QLineEdit::returnPressed, this, &CUserIdDlg::accept);
    connect(m_desc, &QLineEdit::returnPressed, this, &CUserIdDlg::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8(kUserIdLabel), this), 0, 0);
    grid->addWidget(m_id, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(kDescriptionLabel), this), 1, 0);
    grid->addWidget(m_desc, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    setMinimumWidth(320);
    m_id->setFocus();
}

QString CUserIdDlg::CutToBytes(const QString& text, int maxBytes) {
    const QByteArray utf8 = text.toUtf8();
    // A negative limit counts as zero bytes.
    return QString::fromStdString(TruncateCp949(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                                                static_cast<size_t>(maxBytes < 0 ? 0 : maxBytes)));
}

void CUserIdDlg::Limit(QLineEdit* edit, int maxBytes) {
    // Setting the cut text fires textChanged again, but that text already fits, so the second call
    // changes nothing and the handler stops.
    connect(edit, &QLineEdit::textChanged, this, [edit, maxBytes](const QString& text) {
        const QString cut = CutToBytes(text, maxBytes);
        if (cut != text) {
            // The cursor stays where it was unless it now lies past the end; a cursor at 22 in a
            // text cut to 20 characters lands at 20.
            const int at = std::min(edit->cursorPosition(), static_cast<int>(cut.size()));
            edit->setText(cut);
            edit->setCursorPosition(at);
        }
    });
}

CUserListRow CUserIdDlg::Entry() const { return {m_id->text().toStdString(), m_desc->text().toStdString()}; }

void CUserIdDlg::accept() {
    // Change mode lets an empty ID through.
    if (m_mode == Add && m_id->text().isEmpty()) {
        if (m_showMessage)
            m_showMessage(kEnterUserIdText);
        else
            ShowAppMessage(this, QString::fromUtf8(kEnterUserIdText));
        // Returning without QDialog::accept keeps the dialog open for an ID to be entered.
        return;
    }
    QDialog::accept();
}

} // namespace velodar
