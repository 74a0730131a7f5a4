#include "ui/friends/FriendManageDlg.h"

#include "ui/settings/SettingsButtons.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velodar {

CFriendManageDlg::CFriendManageDlg(IPageHost& host, int tab, const std::string& presetId, QWidget* parent,
                                   IUserListUi* ui)
    : QDialog(parent), m_ui(ui) {
    setWindowTitle(QString::fromUtf8(kFriendManagerTitle));
    setObjectName(QStringLiteral("friendManageDlg"));
    if (parent)
        setWindowIcon(parent->window()->windowIcon());
    m_steps = std::make_unique<CHeldFileSteps>(this);
    m_steps->onWaitingChanged = [this](bool waiting) {
        if (waiting)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    };
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("friendTabs"));
    m_friends = new CFriendListPage(USERLIST_FRIENDS, host, ui, m_tabs, m_steps.get());
    m_deny = new CFriendListPage(USERLIST_DENY, host, ui, m_tabs, m_steps.get());
    m_friends->Presenter().ShareFailureWith(m_deny->Presenter());
    m_tabs->addTab(m_friends, QIcon(QPixmap(CResourceImages::Icon(350))),
                   QString::fromUtf8(UserListTexts(USERLIST_FRIENDS).tabTitle));
    m_tabs->addTab(m_deny, QIcon(QPixmap(CResourceImages::Icon(348))),
                   QString::fromUtf8(UserListTexts(USERLIST_DENY).tabTitle));
    const int start = tab == USERLIST_DENY ? USERLIST_DENY : USERLIST_FRIENDS;
    m_tabs->setCurrentIndex(start);
    if (!presetId.empty())
        Page(start)->SetPreset(presetId);

    // The dialogs' shared face; the button draws its caption on it.
    m_close = MakeSettingsButton(kOkBitmap, QStringLiteral("닫기"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_tabs);
    top->addLayout(bottom);
    // Wide enough that the longest ID and description read whole as the
    // dialog opens; the room it gains goes to them too.
    const int tabFrame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_tabs) + 8;
    const QMargins own = top->contentsMargins();
    resize(std::max({300, m_friends->WholeValuesWidth(), m_deny->WholeValuesWidth()}) + tabFrame + own.left() +
               own.right(),
           360);
}

// The runner goes first: its worker ends, and no end reaches the pages.
CFriendManageDlg::~CFriendManageDlg() { m_steps.reset(); }

bool CFriendManageDlg::Waiting() const { return m_steps->Waiting(); }

bool CFriendManageDlg::ChangesWaiting() const {
    return m_friends->Presenter().ChangesWaiting() || m_deny->Presenter().ChangesWaiting();
}

bool CFriendManageDlg::MayLeave() {
    // A change the person confirmed is given up only when they say so.
    if (!ChangesWaiting())
        return true;
    const bool leave = m_ui ? m_ui->AskYesNo(kDatabaseHeldLeaveText)
                            : AskAppYesNo(this, QString::fromUtf8(kDatabaseHeldLeaveText));
    if (!leave || !ChangesWaiting())
        return leave;
    // Given up now, not when the window goes: nothing of it is stored later.
    m_steps->Stop();
    return true;
}

void CFriendManageDlg::reject() {
    // The close box and Escape.
    if (MayLeave())
        QDialog::reject();
}

void CFriendManageDlg::accept() {
    if (MayLeave())
        QDialog::accept();
}

void CFriendManageDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_presetPosted)
        return;
    m_presetPosted = true;
    // Posted: the add dialog opens over the manager once it is on screen.
    QPointer<CFriendManageDlg> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        for (int tab : {USERLIST_FRIENDS, USERLIST_DENY})
            if (self->Page(tab)->HasPreset())
                self->Page(tab)->RunPreset();
    });
}

} // namespace velodar
