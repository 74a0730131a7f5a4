/*
 * Fills a small form of four line edits from the app database and writes them back only when Save
 * accepts them. Two edits get a folder picker beside them. accept is overridden so OK closes the
 * dialog only after a successful Save; a refusal shows a warning box and leaves the dialog open
 * with the user's values.
 */
#include "ui/main/SettingsStandIn.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "engine/store/AppDatabase.h"
#include "engine/util/FileUtil.h"
#include "ui/main/GuiQuestions.h"

namespace velodar {
namespace {

// Wraps an edit in a margin-free row with a browse button. The picker starts at the edit's current
// text, and an empty result (a cancelled picker) leaves the text as it was.
QWidget* WithBrowse(QLineEdit* edit, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    auto* browse = new QPushButton(QStringLiteral("찾아보기..."), row);
    QObject::connect(browse, &QPushButton::clicked, row, [edit, row] {
        const QString dir = QFileDialog::getExistingDirectory(row, QString(), edit->text());
        if (!dir.isEmpty())
            edit->setText(dir);
    });
    layout->addWidget(browse);
    return row;
}

} // namespace

CSettingsStandIn::CSettingsStandIn(QWidget* parent)
    : QDialog(parent), m_serverName(new QLineEdit(this)), m_downloadPath(new QLineEdit(this)),
      m_shareName(new QLineEdit(this)), m_sharePath(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("환경설정"));
    std::string text;
    g_AppDatabase.GetServerName(&text);
    m_serverName->setText(QString::fromStdString(text));
    g_AppDatabase.GetDownloadPath(&text);
    m_downloadPath->setText(QString::fromStdString(text));
    // Only the first stored share folder is shown; when ShareFolders yields nothing or an empty
    // list, both share edits stay empty.
    if (const auto folders = g_AppDatabase.ShareFolders(); folders && !folders->empty()) {
        m_shareName->setText(QString::fromStdString(folders->front().name));
        m_sharePath->setText(QString::fromStdString(folders->front().path));
    }
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("서버설명"), m_serverName);
    form->addRow(QStringLiteral("다운로드 폴더"), WithBrowse(m_downloadPath, this));
    form->addRow(QStringLiteral("공유 폴더 이름"), m_shareName);
    form->addRow(QStringLiteral("공유 폴더"), WithBrowse(m_sharePath, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // The width is fixed at 460, while the height follows the layout's size hint.
    resize(460, sizeHint().height());
}

bool CSettingsStandIn::Save() {
    const std::string server = m_serverName->text().trimmed().toStdString();
    const std::string down = m_downloadPath->text().trimmed().toStdString();
    const std::string shareName = m_shareName->text().trimmed().toStdString();
    const std::string sharePath = m_sharePath->text().trimmed().toStdString();
    // Shows a modal warning on this dialog and yields false, so each check can return refuse(...)
    // directly.
    auto refuse = [this](const char* text) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppTitle), QString::fromUtf8(text), QMessageBox::Ok,
                        this);
        box.exec();
        return false;
    };
    if (server.empty())
        return refuse("서버설명을 입력하세요.");
    if (!IsDirectory(down))
        return refuse("다운로드 폴더가 잘못되어 있습니다.");
    // The share pair is optional: both empty skips it, but once either is filled the name must be
    // non-empty and the path an existing folder. For example, a path with no name is refused.
    if (!shareName.empty() || !sharePath.empty()) {
        if (shareName.empty() || !IsDirectory(sharePath))
            return refuse("공유 폴더가 잘못되어 있습니다.");
    }
    // Nothing is written until every check has passed, so a refused value leaves the stored
    // settings unchanged.
    g_AppDatabase.SetServerName(server);
    g_AppDatabase.SetDownloadPath(down);
    if (!shareName.empty()) {
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, shareName, sharePath, "");
        // When the name is already stored, its old path is read back and that entry is rewritten
        // with the new path.
        if (exists) {
            std::string oldPath;
            g_AppDatabase.GetShareFolderPath(shareName, &oldPath);
            g_AppDatabase.UpdateShareFolder(shareName, oldPath, shareName, sharePath, "");
        }
    }
    return true;
}

void CSettingsStandIn::accept() {
    if (Save())
        QDialog::accept();
}

} // namespace velodar
