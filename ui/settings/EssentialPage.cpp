/*
 * Builds the essential-settings page: a category and description group, the download path row, and
 * the share-folder and rights lists side by side, each with three buttons. The lists' contents
 * come from CShareFoldersPresenter (m_share), which the page serves as its IShareUi: the presenter
 * asks for messages, answers and edit dialogs through the page and calls ListsChanged when its
 * rows change. The button handlers pass the selected folder or user to the presenter and then
 * refill both lists. After UseSteps, the presenter's database steps go through a CBusySteps that
 * disables the lists while one waits.
 */
#include "ui/settings/EssentialPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/skin/PlainText.h"
#include "controls/skin/ShownField.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/TypingLimit.h"
#include "engine/store/DocumentsFolder.h"
#include "engine/update/UpdateVersions.h"
#include "ui/settings/FolderPermDlg.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareTexts.h"
#include "controls/report/ColumnFitter.h"
#include "ui/settings/ShareFolderDlg.h"

namespace velodar {

namespace {

// The columns at the window's widths: the one the rows are read by takes
// the room left, the others widen for the values the list holds.
QTreeWidget* MakeList(QWidget* parent, const QStringList& columns, std::vector<CColumnFit> fits) {
    auto* list = new QTreeWidget(parent);
    list->setItemDelegate(new CShownTextDelegate(list));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(columns);
    // Each call here passes one fit per column, in the order of the header labels.
    CColumnFitter::Attach(*list, std::move(fits));
    return list;
}

// Every cell gets a tooltip made from its own text through PlainToolTip.
QTreeWidgetItem* PlainItem(const QStringList& texts) {
    auto* item = new QTreeWidgetItem(texts);
    for (int i = 0; i < texts.size(); ++i)
        item->setToolTip(i, PlainToolTip(texts[i]));
    return item;
}

} // namespace

// m_share is constructed with this page as its IShareUi, and before the widget members, since it
// is declared ahead of them.
CEssentialPage::CEssentialPage(ISettingsHost& host, QWidget* parent, bool loadValues)
    : QWidget(parent), m_host(host), m_share(*this), m_category(new QComboBox(this)),
      m_description(new QLineEdit(this)), m_path(new QLineEdit(this)),
      m_folders(MakeList(this, {QStringLiteral("폴더명"), QStringLiteral("위치"), QStringLiteral("설명")},
                         {{140}, {100, true}, {50, false, false, true}})),
      m_rights(MakeList(this, {QStringLiteral("사용자 ID"), QStringLiteral("권한"), QStringLiteral("설명")},
                        {{70}, {125}, {95, true}})) {
    setObjectName(QStringLiteral("essentialPage"));
    m_description->setObjectName(QStringLiteral("description"));
    m_path->setObjectName(QStringLiteral("downloadPath"));
    m_folders->setObjectName(QStringLiteral("folderList"));
    m_rights->setObjectName(QStringLiteral("rightsList"));
    m_folders->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rights->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The combo index is the stored category: Values and SetValues pass it straight through, so
    // kCategoryNames must stay in the stored order.
    for (const char* name : kCategoryNames)
        m_category->addItem(QString::fromUtf8(name));
    // Blank until the stored category is read: a greyed page that waits
    // shows no value it does not know.
    m_category->setCurrentIndex(-1);
    LimitEditBytes(m_description, kServerNameLimit);
    // The path cannot be typed; only the folder-change and documents buttons set it.
    m_path->setReadOnly(true);

    // Buttons by index: 3 sits in the category row, 0 beside the description, 1 and 2 in the path
    // row, 4 to 6 under the folders and 7 to 9 under the rights, as the connects below and
    // SetListsEnabled expect.
    const struct {
        int bitmap;
        const char* text;
    } kButtons[10] = {{kChangeBitmap, "랜덤"},    {kChangeBitmap, "폴더변경"}, {kChangeBitmap, "[내문서]로 설정"},
                      {kChangeBitmap, "불법 공유 자료 체크"}, {kAddBitmap, "폴더추가"}, {kDeleteBitmap, "폴더삭제"},
                      {kChangeBitmap, "정보변경"}, {kAddBitmap, "권한추가"}, {kDeleteBitmap, "권한제거"},
                      {kChangeBitmap, "정보변경"}};
    for (int i = 0; i < 10; ++i)
        m_buttons[i] = MakeSettingsButton(kButtons[i].bitmap, QString::fromUtf8(kButtons[i].text), this);
    m_buttons[2]->setFixedWidth(110);
    m_buttons[3]->setFixedWidth(130);

    auto* basic = new QGroupBox(QStringLiteral("기본 설정"), this);
    auto* basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(new QLabel(QStringLiteral("분류"), basic), 0, 0);
    basicGrid->addWidget(m_category, 0, 1, Qt::AlignLeft);
    basicGrid->addWidget(m_buttons[3], 0, 2, 1, 2, Qt::AlignRight);
    basicGrid->addWidget(new QLabel(QStringLiteral("서버설명"), basic), 1, 0);
    basicGrid->addWidget(m_description, 1, 1, 1, 2);
    basicGrid->addWidget(m_buttons[0], 1, 3);

    auto* down = new QGroupBox(QStringLiteral("다운로드 경로 설정(기본경로: 내문서 )"), this);
    auto* downRow = new QHBoxLayout(down);
    downRow->addWidget(m_path, 1);
    downRow->addWidget(m_buttons[1]);
    downRow->addWidget(m_buttons[2]);

    auto* shares = new QGroupBox(QStringLiteral("공유 폴더 설정"), this);
    auto* sharesLayout = new QVBoxLayout(shares);
    sharesLayout->addWidget(new QLabel(QStringLiteral("(하나이상의 공유폴더를 설정하셔야 합니다.)"), shares));
    sharesLayout->addWidget(m_folders, 1);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addStretch();
    for (int i = 4; i < 7; ++i)
        folderButtons->addWidget(m_buttons[i]);
    sharesLayout->addLayout(folderButtons);

    auto* rights = new QGroupBox(QStringLiteral("권한 설정"), this);
    auto* rightsLayout = new QVBoxLayout(rights);
    rightsLayout->addWidget(new QLabel(QStringLiteral("(공유폴더를 설정할경우 기본권한이 자동으로 설정됨)"), rights));
    rightsLayout->addWidget(m_rights, 1);
    auto* rightsButtons = new QHBoxLayout;
    rightsButtons->addStretch();
    for (int i = 7; i < 10; ++i)
        rightsButtons->addWidget(m_buttons[i]);
    rightsLayout->addLayout(rightsButtons);

    auto* lists = new QHBoxLayout;
    lists->addWidget(shares, 1);
    lists->addWidget(rights, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(down);
    // Only the lists' row takes extra height, and the two lists share its width equally.
    layout->addLayout(lists, 1);

    connect(m_buttons[0], &QAbstractButton::clicked, this, &CEssentialPage::OnRandomDesc);
    connect(m_buttons[1], &QAbstractButton::clicked, this, &CEssentialPage::OnBrowseDownloadPath);
    connect(m_buttons[2], &QAbstractButton::clicked, this, &CEssentialPage::OnMyDocuments);
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this] { m_host.OpenIllegalShareScan(); });
    connect(m_buttons[4], &QAbstractButton::clicked, this, &CEssentialPage::OnAddFolder);
    connect(m_buttons[5], &QAbstractButton::clicked, this, &CEssentialPage::OnDeleteFolder);
    connect(m_buttons[6], &QAbstractButton::clicked, this, &CEssentialPage::OnChangeFolder);
    connect(m_buttons[7], &QAbstractButton::clicked, this, &CEssentialPage::OnAddPermission);
    connect(m_buttons[8], &QAbstractButton::clicked, this, &CEssentialPage::OnRemovePermission);
    connect(m_buttons[9], &QAbstractButton::clicked, this, &CEssentialPage::OnChangePermission);
    // ShowFolders' clear and setCurrentItem also raise this signal; m_filling stops them from
    // reporting a folder change to the presenter, and the null item after a clear is ignored too.
    connect(m_folders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_filling || !item)
            return;
        m_share.OnFolderItemChanged(item->data(0, kKeyRole).toString().toStdString());
        ShowRights();
    });
    // A click on the row already current raises no currentItemChanged, so clicks are reported on
    // their own, which is how unread rights get read again.
    connect(m_folders, &QTreeWidget::itemClicked, this, [this] {
        m_share.OnFolderClick();
        ShowRights();
    });

    // A page left here has a blank category and empty lists.
    if (!loadValues)
        return;
    // The values, then the lists (the current folder is none at start).
    SetValues(CSettingsPresenter::LoadEssential());
    // Refresh shows the rows Load left in the presenter.
    LoadLists();
    Refresh();
}

CEssentialPage::~CEssentialPage() = default;

// Routes the presenter's steps through a CBusySteps on the runner: both lists go disabled while
// any of its steps waits, and come back when the last ends unless the folders are unread. A second
// call replaces the old CBusySteps, whose late ends are then dropped.
void CEssentialPage::UseSteps(IDatabaseSteps& runner) {
    m_listSteps = std::make_unique<CBusySteps>(runner, [this](bool busy) {
        SetListsEnabled(!busy && !m_share.FoldersUnread());
    });
    m_share.SetSteps(m_listSteps.get());
}

bool CEssentialPage::ListsWaiting() const { return m_listSteps && m_listSteps->Waiting(); }

void CEssentialPage::SetValues(const CEssentialValues& values) {
    m_description->setText(QString::fromStdString(values.description));
    SetShownFieldText(m_path, QString::fromStdString(values.downloadPath));
    // Replaces the blank index the constructor set.
    m_category->setCurrentIndex(values.category);
    // m_webHost is kept only for OnRandomDesc; Values does not copy it back into the values it
    // returns.
    m_webHost = values.webHost;
}

void CEssentialPage::ListsChanged(bool foldersToo) {
    // The folder list is refilled only when its rows changed: a rights read
    // may end inside that list's own click.
    if (foldersToo)
        ShowFolders();
    ShowRights();
    // Folders that could not be read take no input: the rows are not known.
    SetListsEnabled(!ListsWaiting() && !m_share.FoldersUnread());
}

// The rights side needs enabled too, so rights are never editable while the folders are disabled.
void CEssentialPage::SetListsEnabled(bool enabled) {
    m_folders->setEnabled(enabled);
    for (int i = 4; i <= 6; ++i)
        m_buttons[i]->setEnabled(enabled);
    // Rights that could not be read take no input either; a click on a
    // folder reads them again.
    const bool rights = enabled && !m_share.RightsUnread();
    m_rights->setEnabled(rights);
    for (int i = 7; i <= 9; ++i)
        m_buttons[i]->setEnabled(rights);
}

CEssentialValues CEssentialPage::Values() const {
    CEssentialValues values;
    // A blank combo gives -1, as on a page built without loadValues.
    values.category = m_category->currentIndex();
    values.description = m_description->text().toStdString();
    values.downloadPath = FieldText(m_path).toStdString();
    return values;
}

// Rebuilds the folder rows from the presenter with m_filling held throughout, and makes the row
// named by the presenter's current folder current again, if there is one.
void CEssentialPage::ShowFolders() {
    m_filling = true;
    m_folders->clear();
    QTreeWidgetItem* current = nullptr;
    for (const CShareFolderRow& row : m_share.Folders()) {
        auto* item = PlainItem({QString::fromStdString(row.name), QString::fromStdString(row.path),
                                QString::fromStdString(row.description)});
        item->setData(0, kKeyRole, QString::fromStdString(row.name));
        m_folders->addTopLevelItem(item);
        // An empty current name matches nothing, not even a folder whose name is empty.
        if (!m_share.CurrentFolder().empty() && row.name == m_share.CurrentFolder())
            current = item;
    }
    if (current)
        m_folders->setCurrentItem(current);
    m_filling = false;
}

// Each row keeps the user ID in kKeyRole and the raw permission bits in kBitsRole, while its
// second column shows RightsText of those bits.
void CEssentialPage::ShowRights() {
    m_rights->clear();
    for (const CFolderRightRow& row : m_share.Rights()) {
        auto* item = PlainItem({QString::fromStdString(row.userId), QString::fromStdString(RightsText(row.permission)),
                                QString::fromStdString(row.description)});
        item->setData(0, kKeyRole, QString::fromStdString(row.userId));
        item->setData(0, kBitsRole, row.permission);
        m_rights->addTopLevelItem(item);
    }
}

void CEssentialPage::Refresh() {
    ShowFolders();
    ShowRights();
}

// The folder list allows one selected row, so front is that row; with none, an empty name goes to
// the presenter.
std::string CEssentialPage::SelectedFolder() const {
    const auto selected = m_folders->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->data(0, kKeyRole).toString().toStdString();
}

std::optional<std::string> CEssentialPage::SelectedUser() const {
    // The first selected row in the list's order; its ID may be empty.
    for (int i = 0; i < m_rights->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = m_rights->topLevelItem(i); item->isSelected())
            return item->data(0, kKeyRole).toString().toStdString();
    // nullopt means no row is selected, which an empty ID cannot say since an ID may be empty.
    return std::nullopt;
}

void CEssentialPage::OnRandomDesc() {
    // The web host as the page's read found it: no read here, on a click.
    const std::string domain = WebDomainForDescription(m_webHost.empty() ? kDefaultWebHost : m_webHost);
    m_description->setText(QString::fromStdString(RandomDescription(UiRandom().Next(), domain)));
}

void CEssentialPage::OnMyDocuments() { SetShownFieldText(m_path, QString::fromStdString(GetDocumentsFolder())); }

// The chooser opens with no starting folder; cancelling it leaves the path unchanged.
void CEssentialPage::OnBrowseDownloadPath() {
    if (const auto chosen = m_host.ChooseFolder(this, kChooseFolderTitle, std::string()))
        SetShownFieldText(m_path, QString::fromStdString(*chosen));
}

// ShowMessage and AskYesNo give the host this page as parent; FatalDatabaseError goes to the host
// alone.
void CEssentialPage::ShowMessage(const std::string& text) { m_host.ShowMessage(this, text); }
bool CEssentialPage::AskYesNo(const std::string& text) { return m_host.AskYesNo(this, text); }
void CEssentialPage::FatalDatabaseError(const std::string& text) { m_host.FatalDatabaseError(text); }

// The presenter's fields change only on OK; on cancel they keep what it passed in and false is
// returned.
bool CEssentialPage::EditFolder(CFolderFields* fields, bool isNew) {
    CShareFolderDlg dialog(m_host, this);
    dialog.SetFields(*fields, isNew);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *fields = dialog.Fields();
    return true;
}

// As EditFolder, with the rights dialog, which is built without the host.
bool CEssentialPage::EditRights(CRightsFields* fields, bool isNew) {
    CFolderPermDlg dialog(this);
    dialog.SetFields(*fields, isNew);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *fields = dialog.Fields();
    return true;
}

} // namespace velodar
