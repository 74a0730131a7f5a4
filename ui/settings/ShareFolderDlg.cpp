/*
 * A Qt dialog that edits one shared folder's name, path and note. The constructor lays out the
 * fields, limits the name and the note by bytes, and disables the path so that only
 * OnSelectFolder's picker fills it. SetFields loads the values before exec, and showEvent starts
 * the required-fields hint and focuses the name. accept runs CheckFolderFields on the entered
 * text: a refusal keeps the dialog open with the host's message, and success stores the checked
 * fields for Fields(). The picker's start folder comes from a registry value that is created with
 * the home folder when it is missing.
 */
#include "ui/settings/ShareFolderDlg.h"

#include "controls/skin/PlainText.h"
#include "controls/skin/ShownField.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "controls/skin/FadeTextStatic.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/TypingLimit.h"
#include "engine/registry/RegistryRoutines.h"
#include "platform/sync/HeldFileWait.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {

CShareFolderDlg::CShareFolderDlg(ISettingsHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_name(new QLineEdit(this)), m_path(new QLineEdit(this)),
      m_note(new QLineEdit(this)), m_folderButton(MakeSettingsButton(kChangeBitmap, QStringLiteral("폴더 선택"), this)),
      m_ok(MakeSettingsButton(kAddBitmap, QStringLiteral("추가"), this)), m_fade(new CFadeTextStatic(this)) {
    setWindowTitle(QStringLiteral("공유 폴더 설정"));
    setObjectName(QStringLiteral("shareFolderDlg"));
    m_name->setObjectName(QStringLiteral("folderName"));
    m_path->setObjectName(QStringLiteral("folderPath"));
    m_note->setObjectName(QStringLiteral("folderNote"));
    m_folderButton->setObjectName(QStringLiteral("selectFolder"));
    LimitEditBytes(m_name, kShareNameLimit);
    LimitEditBytes(m_note, kShareNoteLimit);
    // The path comes only from the picker.
    m_path->setEnabled(false);
    m_fade->setFixedHeight(22);
    m_fade->SetBoxColour(QColor(6, 60, 60));
    m_fade->SetMainColour(QColor(200, 200, 250));
    auto* cancel = MakeSettingsButton(kCancelBitmap, QStringLiteral("취소"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("폴더이름"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("공유경로"), this), 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(m_folderButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("추가설명"), this), 2, 0);
    grid->addWidget(m_note, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("( 예 : 영화, MP3, 드라마 모음 등등 )"), this), 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fade);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The fields in the order they are filled: name, folder, note, OK.
    setTabOrder(m_name, m_folderButton);
    setTabOrder(m_folderButton, m_note);
    setTabOrder(m_note, m_ok);
    setTabOrder(m_ok, cancel);
    connect(m_folderButton, &QAbstractButton::clicked, this, &CShareFolderDlg::OnSelectFolder);
    connect(m_ok, &QAbstractButton::clicked, this, &CShareFolderDlg::accept);
    // Enter from any field adds, as in the settings and rights dialogs;
    // Escape cancels (the dialog's own handling).
    PressDefaultOnEnter(this, m_ok);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(400, sizeHint().height());
}

void CShareFolderDlg::SetFields(const CFolderFields& fields, bool isNew) {
    // A new folder starts from default fields whatever was passed in, so the caller's values never
    // show in an add.
    m_fields = isNew ? CFolderFields{} : fields;
    // Stored names and paths come from outside (a folder on disk): shown
    // by the program's rule, taken back as they are.
    SetShownFieldText(m_name, QString::fromStdString(m_fields.name));
    SetShownFieldText(m_path, QString::fromStdString(m_fields.path));
    SetShownFieldText(m_note, QString::fromStdString(m_fields.note));
}

void CShareFolderDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set on each show rather than once in the constructor, so the hint restarts every time the
    // dialog opens.
    m_fade->SetText(QStringLiteral("필수 : 폴더이름, 공유경로"), QString(), 90, false);
    m_name->setFocus();
}

std::string CShareFolderDlg::PickerStartFolder() {
    const std::string home = QDir::homePath().toStdString();
    std::uint32_t size = 0;
    // A query with a null buffer asks only for the size. When it returns 0, the value is written
    // with the home folder and the home folder is returned.
    if (RegQueryData(HKEY_CURRENT_USER, kPickerKey, kPickerValue, nullptr, &size) == 0) {
        RegSetString(HKEY_CURRENT_USER, kPickerKey, kPickerValue, home.c_str());
        return home;
    }
    // A value longer than a path is not one; it stays as it is.
    std::vector<char> buf(261, '\0');
    // The buffer has one byte more than the length passed, so the read can never reach the last
    // byte, and that byte stays a terminator for strnlen.
    std::uint32_t length = 260;
    if (RegQueryData(HKEY_CURRENT_USER, kPickerKey, kPickerValue, buf.data(), &length) == 0)
        return home;
    // strnlen stops at the first NUL or at the length actually read, so a value without a
    // terminator still ends within the bytes that were read.
    return std::string(buf.data(), strnlen(buf.data(), length));
}

void CShareFolderDlg::OnSelectFolder() {
    // Read at once or not at all: while another process holds the
    // settings file the picker starts in the home folder.
    std::string start;
    {
        // The CHeldFileTry is scoped to this block so that it covers only the registry read. When
        // it met a held file, whatever PickerStartFolder returned is replaced by the home folder.
        CHeldFileTry held;
        start = PickerStartFolder();
        if (held.Met())
            start = QDir::homePath().toStdString();
    }
    const auto chosen = m_host.ChooseFolder(this, kChooseFolderTitle, start);
    // A cancelled picker returns nothing, and the path keeps its previous text.
    if (!chosen)
        return;
    SetShownFieldText(m_path, QString::fromStdString(*chosen));
}

void CShareFolderDlg::accept() {
    CFolderFields fields{FieldText(m_name).toStdString(), FieldText(m_path).toStdString(),
                         FieldText(m_note).toStdString()};
    // CheckFolderFields may rewrite the fields it is given. The name is written back even on a
    // refusal, so the person corrects the form the check left.
    if (auto message = CheckFolderFields(&fields)) {
        SetShownFieldText(m_name, QString::fromStdString(fields.name));
        m_host.ShowMessage(this, *message);
        return;
    }
    m_fields = fields;
    // m_fields is set before QDialog::accept, so Fields() already holds the checked values when
    // exec returns Accepted.
    SetShownFieldText(m_name, QString::fromStdString(fields.name));
    QDialog::accept();
}

} // namespace velodar
