/*
 * Shows the counts of a remote folder download and asks for the name of the local folder. The
 * constructor fills the labels from CFolderDialogInput and proposes the remote folder's last part
 * as the name. It then starts a single-shot timer whose ListSubFolderRows lists the folders that
 * already exist in the download folder, so the directory read does not happen during construction.
 * Clicking a listed folder copies its name into the edit. accept runs ExpCheckFolderName and
 * closes only on success, storing the name for TargetName. A refusal in the input turns the dialog
 * into a notice with the counts blanked and OK disabled.
 */
#include "ui/explorer/FolderDownloadDlg.h"

#include "controls/skin/PlainText.h"
#include "controls/skin/ShownField.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/skin/AppMessageBox.h"
#include "ui/main/GuiQuestions.h"
#include "ui/pages/PageLook.h"

namespace velodar {

namespace {

// Plain text format keeps peer-supplied or local names from being read as rich text.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CFolderDownloadDlg::CFolderDownloadDlg(const CFolderDialogInput& input, QWidget* parent)
    : QDialog(parent), m_downloadPath(input.downloadFolder) {
    setWindowTitle(QString::fromUtf8(kExpFolderDialogTitle));
    setObjectName(QStringLiteral("folderDownloadDialog"));
    setFont(PageFont(QStringLiteral("굴림"), 12));

    auto* counts = new QGridLayout;
    m_files = PlainLabel(QString::number(static_cast<qint32>(input.files)), this);
    m_folders = PlainLabel(QString::number(static_cast<qint32>(input.folders)), this);
    m_size = PlainLabel(QString::fromStdString(ExpFolderSizeText(input.totalBytes)), this);
    m_files->setObjectName(QStringLiteral("label1169"));
    m_folders->setObjectName(QStringLiteral("label1170"));
    m_size->setObjectName(QStringLiteral("label1171"));
    counts->addWidget(PlainLabel(QStringLiteral("파일 개수 : "), this), 0, 0);
    counts->addWidget(m_files, 0, 1);
    counts->addWidget(PlainLabel(QStringLiteral("폴더 개수 :"), this), 1, 0);
    counts->addWidget(m_folders, 1, 1);
    counts->addWidget(PlainLabel(QStringLiteral("총용량 : "), this), 2, 0);
    counts->addWidget(m_size, 2, 1);
    counts->setColumnStretch(1, 1);

    m_downloadFolder = PlainLabel(QString::fromStdString(input.downloadFolder), this);
    m_downloadFolder->setObjectName(QStringLiteral("label1172"));
    m_downloadFolder->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QStringLiteral("list1167"));
    m_list->setMinimumHeight(120);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edit1051"));
    SetShownFieldText(m_name, QString::fromStdString(ExpProposedFolderName(input.remoteFolder)));
    // The name comes from the item's UserRole data, which ListSubFolderRows sets to the same name
    // as the shown text.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            SetShownFieldText(m_name, item->data(Qt::UserRole).toString());
    });

    m_ok = new QPushButton(QStringLiteral("다운로드"), this);
    m_cancel = new QPushButton(QStringLiteral("취소"), this);
    // Being the default button, OK lets Enter run accept, except in the refusal case below, where
    // Cancel takes the default role.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CFolderDownloadDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // The refusal label is added before the counts, so it sits at the top of the dialog.
    if (!input.refusal.empty()) {
        // The peer would not count the folder: the dialog says why, and
        // there is nothing to download.
        m_refusal = PlainLabel(QString::fromStdString(input.refusal), this);
        m_refusal->setObjectName(QStringLiteral("refusal"));
        m_refusal->setWordWrap(true);
        m_refusal->setStyleSheet(QStringLiteral("color: #b00000;"));
        layout->addWidget(m_refusal);
        for (QLabel* value : {m_files, m_folders, m_size})
            value->setText(QStringLiteral("-"));
        m_ok->setEnabled(false);
        m_cancel->setText(QStringLiteral("닫기"));
        // With OK disabled, Enter closes the dialog instead.
        m_cancel->setDefault(true);
    }
    layout->addLayout(counts);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(PlainLabel(QStringLiteral("다운로드 폴더"), this));
    folderRow->addWidget(m_downloadFolder, 1);
    layout->addLayout(folderRow);
    layout->addWidget(PlainLabel(QStringLiteral("현재 폴더 보기 :"), this));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_name);
    layout->addWidget(PlainLabel(QStringLiteral("현재 폴더의 위의 폴더에 다운로드 됩니다."), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    resize(360, 380);

    // The timer fires once, kListDelayMs after construction, and only if the dialog still exists.
    m_listTimer.setSingleShot(true);
    connect(&m_listTimer, &QTimer::timeout, this, &CFolderDownloadDlg::ListSubFolderRows);
    m_listTimer.start(kListDelayMs);
}

CFolderDownloadDlg::~CFolderDownloadDlg() = default;

void CFolderDownloadDlg::ListSubFolderRows() {
    // Listed turns true even when the folder cannot be read and no rows appear.
    m_listed = true;
    const QIcon folder = CFileIconCache::Instance().ForFolder();
    for (const std::string& name : ExpListSubFolders(m_downloadPath)) {
        auto* item = new QListWidgetItem(folder, QString::fromStdString(name));
        item->setData(Qt::UserRole, QString::fromStdString(name));
        m_list->addItem(item);
    }
}

void CFolderDownloadDlg::accept() {
    std::string refusal;
    const std::optional<std::string> name = ExpCheckFolderName(FieldText(m_name).toStdString(), &refusal);
    if (!name) {
        // showMessage, when set, receives the refusal instead of a message box; the dialog stays
        // open in both cases.
        if (showMessage) {
            showMessage(refusal);
        } else {
            ShowAppMessage(this, QString::fromStdString(refusal));
        }
        return;
    }
    // m_target changes only on a name that passed the check, so TargetName stays empty until OK
    // succeeds.
    m_target = *name;
    QDialog::accept();
}

} // namespace velodar
