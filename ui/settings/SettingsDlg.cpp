#include "ui/settings/SettingsDlg.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/skin/LinkStatic.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/update/UpdateVersions.h"
#include "ui/settings/ConnectionPage.h"
#include "ui/settings/EssentialPage.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/NoticePage.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/TransferPage.h"

namespace velodar {

namespace {

constexpr const char* kManualPath = "/guide.php?f=file";

} // namespace

CSettingsDlg::CSettingsDlg(CAppCore* core, ISettingsHost& host, int startPage, QWidget* parent)
    : QDialog(parent), m_core(core), m_host(host), m_tabs(new QTabWidget(this)), m_link(new CLinkStatic({}, this)),
      m_ok(MakeSettingsButton(kOkBitmap, QStringLiteral("확인"), this)),
      m_cancel(MakeSettingsButton(kCancelBitmap, QStringLiteral("취소"), this)) {
    setWindowTitle(QString::fromUtf8(kSettingsTitle));
    setObjectName(QStringLiteral("settingsDlg"));
    setWindowIcon(QIcon(CResourceImages::Icon(128)));
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    for (int i = 0; i < 4; ++i) {
        m_holders[i] = new QWidget(m_tabs);
        auto* holderLayout = new QVBoxLayout(m_holders[i]);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_tabs->addTab(m_holders[i], QString::fromUtf8(kPageCaptions[i]));
    }

    m_link->SetText(QStringLiteral("[클릭] 환경 설정 메뉴얼 보기"));
    // The web host is a setting: read as a step below, the built-in one
    // until then.
    m_link->SetURL(QString::fromStdString(std::string(kDefaultWebHost) + kManualPath));
    m_link->SetUnderline(false);
    m_link->SetColours(QColor(0, 0, 255), QColor(0, 0, 255), QColor(255, 0, 0));
    m_link->Attach();
    m_link->SetUnderline(false);
    // The label sizes itself to its text; the layout keeps that size.
    const QFontMetrics metrics(m_link->font());
    m_link->setFixedSize(metrics.horizontalAdvance(m_link->Text()) + 4, metrics.height() + 2);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("환경 설정하기 복잡하구 잘 안되신다구요? "), this));
    top->addWidget(m_link);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    m_steps = std::make_unique<CHeldFileSteps>(this);
    m_steps->onWaitingChanged = [this](bool waiting) {
        UpdateButtons();
        if (waiting)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    };
    for (int i = 0; i < 4; ++i)
        m_pageSteps[i] = std::make_unique<CBusySteps>(*m_steps, [this, i](bool busy) { m_holders[i]->setEnabled(!busy); });
    m_saveSteps = std::make_unique<CBusySteps>(*m_steps, [this](bool busy) {
        m_tabs->setEnabled(!busy);
        m_cancel->setEnabled(!busy);
    });
    UpdateButtons();

    connect(m_ok, &QAbstractButton::clicked, this, &CSettingsDlg::accept);
    PressDefaultOnEnter(this, m_ok);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSettingsDlg::EnsurePage);
    HoldEveryPage();
    startPage = startPage >= 0 && startPage < 4 ? startPage : 0;
    EnsurePage(startPage);
    m_tabs->setCurrentIndex(startPage);
    // The description is what a user opening the dialog most often came for.
    if (m_essential)
        m_essential->Description()->setFocus();
    // After the page's values, which a person waits for more.
    auto url = std::make_shared<std::string>();
    m_steps->Run([url] { *url = WebHostUrl(kManualPath); }, kRegistryStepBoundMs, [this, url](bool ok) {
        if (ok)
            m_link->SetURL(QString::fromStdString(*url));
    });
    resize(720, 560);
}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::HoldEveryPage() {
    // Each page once, without its values, in its place: the tabs' smallest
    // size is then what the largest page needs, whichever was shown.
    std::array<QWidget*, 4> measured = {new CEssentialPage(m_host, m_holders[0], false),
                                        new CConnectionPage(m_holders[1], false),
                                        new CTransferPage(m_host, m_holders[2], false),
                                        new CNoticePage(m_host, m_holders[3], false)};
    for (int i = 0; i < 4; ++i)
        m_holders[i]->layout()->addWidget(measured[i]);
    layout()->activate();
    QSize smallest = layout()->totalMinimumSize();
    // A wrapped text needs more lines the narrower it is: the height at the
    // smallest width counts.
    if (layout()->hasHeightForWidth())
        smallest.setHeight(std::max(smallest.height(), layout()->totalHeightForWidth(smallest.width())));
    for (QWidget* page : measured)
        delete page;
    // The layout no longer sets the smallest size from the pages built so far.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(smallest);
}

void CSettingsDlg::EnsurePage(int index) {
    if (index < 0 || index >= 4)
        return;
    QWidget* holder = m_holders[index];
    if (!holder->layout()->isEmpty()) {
        if (m_unread[index]) {
            m_unread[index] = false;
            LoadPage(index);
        }
        if (index == 0 && m_essential->Share().FoldersUnread())
            m_essential->LoadLists();
        return;
    }
    // The controls now; the values when their read ends.
    QWidget* page = nullptr;
    switch (index) {
    case 0:
        page = m_essential = new CEssentialPage(m_host, holder, false);
        m_essential->UseSteps(*m_steps);
        m_essential->Share().onChangesWaiting = [this] { UpdateButtons(); };
        break;
    case 1:
        page = m_connection = new CConnectionPage(holder, false);
        break;
    case 2:
        page = m_transfer = new CTransferPage(m_host, holder, false);
        break;
    case 3:
        page = m_notice = new CNoticePage(m_host, holder, false);
        break;
    }
    holder->layout()->addWidget(page);
    LoadPage(index);
    // The lists come from the database, whatever the settings' read gives.
    if (index == 0)
        m_essential->LoadLists();
}

template <typename Values, typename Page>
void CSettingsDlg::LoadInto(int index, Page* page, Values (*load)()) {
    auto read = std::make_shared<Values>();
    m_pageSteps[index]->Run([read, load] { *read = load(); }, kRegistryStepBoundMs,
                            [this, index, page, read](bool ok) {
                                if (!ok) {
                                    // Not shown, so not saved: the page stays
                                    // disabled until it is read.
                                    m_holders[index]->setEnabled(false);
                                    m_unread[index] = true;
                                    UpdateButtons();
                                    m_host.ShowMessage(this, kRegistryHeldReadText);
                                    return;
                                }
                                m_holders[index]->setEnabled(true);
                                page->SetValues(*read);
                                m_loaded[index] = true;
                                UpdateButtons();
                            });
}

void CSettingsDlg::LoadPage(int index) {
    switch (index) {
    case 0:
        LoadInto(0, m_essential, &CSettingsPresenter::LoadEssential);
        break;
    case 1:
        LoadInto(1, m_connection, &CSettingsPresenter::LoadConnection);
        break;
    case 2:
        LoadInto(2, m_transfer, &CSettingsPresenter::LoadTransfer);
        break;
    case 3:
        LoadInto(3, m_notice, &CSettingsPresenter::LoadNotice);
        break;
    }
}

bool CSettingsDlg::Waiting() const { return m_steps->Waiting(); }

bool CSettingsDlg::ChangesWaiting() const { return m_essential && m_essential->Share().ChangesWaiting(); }

void CSettingsDlg::UpdateButtons() {
    // OK only over pages that hold their values: one shown whose read did
    // not come would save nothing, and looks as if it held empty ones.
    bool read = true;
    const QWidget* pages[4] = {m_essential, m_connection, m_transfer, m_notice};
    for (int i = 0; i < 4; ++i)
        read = read && (!pages[i] || m_loaded[i]);
    m_ok->setEnabled(!m_steps->Waiting() && read);
}

void CSettingsDlg::accept() {
    // OK is disabled while a step waits or a page lacks its values; Enter
    // may still come.
    if (m_saving || !m_ok->isEnabled())
        return;
    CSettingsPages pages;
    if (m_essential && m_loaded[0])
        pages.essential = m_essential->Values();
    if (m_connection && m_loaded[1])
        pages.connection = m_connection->Values();
    if (m_transfer && m_loaded[2])
        pages.transfer = m_transfer->Values();
    if (m_notice && m_loaded[3])
        pages.notice = m_notice->Values();
    if (const auto refusal = CSettingsPresenter::Check(pages)) {
        m_tabs->setCurrentIndex(refusal->page);
        m_host.ShowMessage(this, refusal->message);
        return;
    }
    m_saving = true;
    auto progress = std::make_shared<CSaveProgress>();
    CAppCore* core = m_core;
    m_saveSteps->Run([pages, core, progress] { CSettingsPresenter::WriteShown(pages, core, progress.get()); },
                     kRegistryStepBoundMs, [this, pages, progress](bool ok) {
                         m_saving = false;
                         if (!ok) {
                             m_host.ShowMessage(this, kRegistryHeldSaveText);
                             return;
                         }
                         m_presenter.ReportPowerMode(pages, *progress);
                         QDialog::accept();
                     });
}

void CSettingsDlg::reject() {
    // A save that waits ends first: what it wrote is not left half done.
    if (m_saving)
        return;
    // A folder or rights change the person confirmed is given up only when
    // they say so, and then at once: nothing of it is stored later.
    if (ChangesWaiting()) {
        if (!m_host.AskYesNo(this, kDatabaseHeldLeaveText))
            return;
        if (ChangesWaiting())
            m_steps->Stop();
    }
    QDialog::reject();
}

} // namespace velodar
