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
#include "ui/settings/NoticePage.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/TransferPage.h"

namespace velodar {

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
    m_link->SetURL(QString::fromStdString(WebHostUrl("/guide.php?f=file")));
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
    if (!holder->layout()->isEmpty())
        return;
    QWidget* page = nullptr;
    switch (index) {
    case 0:
        page = m_essential = new CEssentialPage(m_host, holder);
        break;
    case 1:
        page = m_connection = new CConnectionPage(holder);
        break;
    case 2:
        page = m_transfer = new CTransferPage(m_host, holder);
        break;
    case 3:
        page = m_notice = new CNoticePage(m_host, holder);
        break;
    }
    holder->layout()->addWidget(page);
}

void CSettingsDlg::accept() {
    CSettingsPages pages;
    if (m_essential)
        pages.essential = m_essential->Values();
    if (m_connection)
        pages.connection = m_connection->Values();
    if (m_transfer)
        pages.transfer = m_transfer->Values();
    if (m_notice)
        pages.notice = m_notice->Values();
    if (const auto refusal = m_presenter.SaveShown(pages, m_core)) {
        m_tabs->setCurrentIndex(refusal->page);
        m_host.ShowMessage(this, refusal->message);
        return;
    }
    QDialog::accept();
}

} // namespace velodar
