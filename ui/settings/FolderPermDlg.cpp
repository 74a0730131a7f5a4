/*
 * Builds the rights dialog: a folder label, the user ID and description edits, the all-users box
 * and the four rights boxes. SetFields takes a row into m_fields and shows it; OnAllowAll rewrites
 * only the ID in m_fields and shows the row again; accept reads every control back into m_fields,
 * which Fields returns after exec.
 */
#include "ui/settings/FolderPermDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/skin/PlainText.h"
#include "controls/skin/ShownField.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/TypingLimit.h"
#include "engine/store/AppDatabase.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/ShareFolderDlg.h"

namespace velodar {

CFolderPermDlg::CFolderPermDlg(QWidget* parent)
    : QDialog(parent), m_folder(new QLabel(this)), m_user(new QLineEdit(this)), m_desc(new QLineEdit(this)),
      m_browse(new QCheckBox(QStringLiteral("목록보기"), this)),
      m_download(new QCheckBox(QStringLiteral("다운로드"), this)),
      m_upload(new QCheckBox(QStringLiteral("업로드"), this)), m_adult(new QCheckBox(QStringLiteral("성인"), this)),
      m_allowAll(new QCheckBox(QStringLiteral("전체 허용"), this)),
      m_ok(MakeSettingsButton(kAddBitmap, QStringLiteral("추가"), this)) {
    setWindowTitle(QStringLiteral("권한 설정"));
    setObjectName(QStringLiteral("folderPermDlg"));
    m_user->setObjectName(QStringLiteral("rightsUser"));
    m_desc->setObjectName(QStringLiteral("rightsDesc"));
    // Plain text, so a folder name is never read as rich text markup.
    m_folder->setTextFormat(Qt::PlainText);
    LimitEditBytes(m_user, kRightsUserLimit);
    LimitEditBytes(m_desc, kRightsDescLimit);
    auto* cancel = MakeSettingsButton(kCancelBitmap, QStringLiteral("취소"), this);

    auto* rights = new QGroupBox(QStringLiteral("폴더 권한"), this);
    auto* rightsLayout = new QHBoxLayout(rights);
    rightsLayout->addWidget(m_browse);
    rightsLayout->addWidget(m_download);
    rightsLayout->addWidget(m_upload);
    rightsLayout->addWidget(m_adult);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("폴더"), this), 0, 0);
    grid->addWidget(m_folder, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("아이디"), this), 1, 0);
    grid->addWidget(m_user, 1, 1);
    grid->addWidget(m_allowAll, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("설명"), this), 2, 0);
    grid->addWidget(m_desc, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(rights);
    layout->addLayout(buttons);
    connect(m_allowAll, &QAbstractButton::clicked, this, &CFolderPermDlg::OnAllowAll);
    connect(m_ok, &QAbstractButton::clicked, this, &CFolderPermDlg::accept);
    PressDefaultOnEnter(this, m_ok);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // The dialog opens 360 wide, with the height its layout asks for.
    resize(360, sizeHint().height());
}

// For a new row the folder name stays from fields, while the ID and description are cleared and
// the rights start as browse and download only. Example: a new row for folder A shows A, an empty
// enabled ID and two ticked boxes.
void CFolderPermDlg::SetFields(const CRightsFields& fields, bool isNew) {
    m_fields = fields;
    if (isNew) {
        m_fields.userId.clear();
        m_fields.description.clear();
        m_fields.browse = true;
        m_fields.download = true;
        m_fields.upload = false;
        m_fields.adult = false;
    }
    // The all-users state comes from the ID alone: a row whose ID is kAllUsers opens with the edit
    // disabled and the box ticked.
    const bool all = m_fields.userId == kAllUsers;
    m_user->setEnabled(!all);
    m_allowAll->setChecked(all);
    ShowFields();
}

void CFolderPermDlg::ShowFields() {
    // A folder's name, a user's ID and a description are shown by the
    // program's rule and taken back as they are.
    m_folder->setText(ShownText(QString::fromStdString(m_fields.folder)));
    SetShownFieldText(m_user, QString::fromStdString(m_fields.userId));
    SetShownFieldText(m_desc, QString::fromStdString(m_fields.description));
    m_browse->setChecked(m_fields.browse);
    m_download->setChecked(m_fields.download);
    m_upload->setChecked(m_fields.upload);
    m_adult->setChecked(m_fields.adult);
}

// Starts from m_fields so the folder name, which has no edit, is kept.
CRightsFields CFolderPermDlg::ReadFields() const {
    CRightsFields fields = m_fields;
    fields.userId = FieldText(m_user).toStdString();
    fields.description = FieldText(m_desc).toStdString();
    fields.browse = m_browse->isChecked();
    fields.download = m_download->isChecked();
    fields.upload = m_upload->isChecked();
    fields.adult = m_adult->isChecked();
    return fields;
}

void CFolderPermDlg::OnAllowAll() {
    // The fields are written anew from the row the dialog opened with: the
    // ID switches, and the description and the four rights show again what
    // they held when the dialog opened.
    const bool all = m_user->isEnabled();
    m_fields.userId = all ? kAllUsers : "";
    ShowFields();
    m_user->setEnabled(!all);
    // Set again although the click already toggled it, so the box always matches the edit.
    m_allowAll->setChecked(all);
}

// Only OK copies the controls into m_fields; after a cancel Fields still returns the row as
// SetFields or OnAllowAll left it.
void CFolderPermDlg::accept() {
    m_fields = ReadFields();
    QDialog::accept();
}

} // namespace velodar
