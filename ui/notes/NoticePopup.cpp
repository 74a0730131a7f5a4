#include "ui/notes/NoticePopup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QUrl>
#include <QUuid>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/ResourceImages.h"
#include "ui/notes/StripButton.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/web/WebProfile.h"

namespace velodar {

// The page asks the popup's presenter about every navigation.
class CNoticeWebPage : public QWebEnginePage {
public:
    CNoticeWebPage(QWebEngineProfile* profile, CNoticePopupDlg& popup) : QWebEnginePage(profile, &popup), m_popup(popup) {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            m_popup.Decide(m_popup.m_presenter.NewWindow(
                request.requestedUrl().toString(QUrl::FullyEncoded).toStdString(), request.isUserInitiated()));
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        const CNoticeDecision decision = m_popup.m_presenter.Navigation(
            url.toString(QUrl::FullyEncoded).toStdString(), isMainFrame, type == NavigationTypeLinkClicked);
        if (decision.action == ENoticeNavigation::Load)
            return true;
        m_popup.Decide(decision);
        return false;
    }
    // A new window never opens; a web link the user clicked went to the
    // desktop's browser through newWindowRequested.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Nothing the notice's page says reaches the program's terminal.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    CNoticePopupDlg& m_popup;
};

namespace {

constexpr int kBottom = 26;

IDatabaseSteps* g_settingSteps = nullptr;

// A box that needs no answer and does not hold up the caller: the popup
// may close (and go) while it stands, and the box goes with it.
void ShowWithoutWaiting(QWidget* parent, const char* text) {
    QMessageBox* box = NewAppMessageBox(QMessageBox::Information, QString::fromUtf8(text), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void LockDown(QWebEngineSettings* settings) {
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

} // namespace

CNoticePopupDlg::CNoticePopupDlg(const std::string& text, CLinkHandler onWebLink, CLinkHandler onProgramLink,
                           QWidget* parent)
    : QDialog(parent), m_presenter(QUuid::createUuid().toString(QUuid::Id128).toStdString()),
      m_onWebLink(std::move(onWebLink)), m_onProgramLink(std::move(onProgramLink)) {
    setObjectName(QStringLiteral("noticePopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kNoticeCaption));
    setWindowIcon(QIcon(CResourceImages::Icon(128)));
    resize(360, 280);

    // No storage name: a profile that keeps everything in memory and
    // shares nothing with the service's pages.
    RegisterProgramScheme();
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    LockDown(m_profile->settings());
    // The click script's navigation must reach CNoticeWebPage's check.
    RefuseProgramScheme(m_profile);
    QWebEngineScript click;
    click.setName(QStringLiteral("programLinks"));
    click.setWorldId(QWebEngineScript::ApplicationWorld);
    click.setInjectionPoint(QWebEngineScript::DocumentCreation);
    click.setRunsOnSubFrames(false);
    click.setSourceCode(QString::fromStdString(m_presenter.ClickScript()));
    m_profile->scripts()->insert(click);

    m_page = new CNoticeWebPage(m_profile, *this);
    LockDown(m_page->settings());
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("noticeView"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    m_view->setPage(m_page);

    m_close = new CStripButton(0, QString::fromUtf8(kNoticeCloseText), this);
    m_close->setObjectName(QStringLiteral("button1063"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label1156"));
    m_label->setTextFormat(Qt::PlainText);
    m_autoClose = new QCheckBox(QString::fromUtf8(kNoticeAutoCloseText), this);
    m_autoClose->setObjectName(QStringLiteral("check1044"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CNoticePopupDlg::OnTick);

    // The base URL is no address of anything: relative links resolve to nothing.
    m_page->setHtml(QString::fromStdString(CNoticePopupPresenter::PageHtml(text)), QUrl());

    IDatabaseSteps* steps = g_settingSteps;
    if (!steps) {
        m_ownSteps = std::make_unique<CHeldFileSteps>(this);
        steps = m_ownSteps.get();
    }
    m_setting = std::make_unique<CAutoCloseSetting>(*steps);
    // Until the setting came: the box waits disabled, the countdown too.
    m_autoClose->setChecked(true);
    m_autoClose->setEnabled(false);
    m_label->hide();
    connect(m_autoClose, &QCheckBox::toggled, this, &CNoticePopupDlg::OnAutoClose);
    qApp->installEventFilter(this);
    QPointer<CNoticePopupDlg> self(this);
    m_setting->Read([self](bool on, bool held) {
        if (self)
            self->ShowAutoClose(on, held);
    });
}

void CNoticePopupDlg::SetSettingSteps(IDatabaseSteps* steps) { g_settingSteps = steps; }

IDatabaseSteps* CNoticePopupDlg::SettingSteps() { return g_settingSteps; }

void CNoticePopupDlg::ShowAutoClose(bool on, bool held) {
    {
        // Showing the setting stores nothing.
        const QSignalBlocker quiet(m_autoClose);
        m_autoClose->setChecked(on);
    }
    m_autoClose->setEnabled(true);
    m_label->setText(QString::fromStdString(CNoticePopupPresenter::CountdownText(CNoticePopupPresenter::kCountdownSeconds)));
    m_label->setVisible(on);
    if (on) {
        m_presenter.StartCountdown();
        m_timer.start();
    }
    if (held)
        ShowWithoutWaiting(this, kRegistryHeldWindowReadText);
}

CNoticePopupDlg::~CNoticePopupDlg() {
    qApp->removeEventFilter(this);
    m_timer.stop();
    // The page goes before its profile.
    delete m_view;
    delete m_page;
    delete m_profile;
}

void CNoticePopupDlg::OnTick() {
    std::string label;
    if (m_presenter.Tick(&label)) {
        m_timer.stop();
        close();
        return;
    }
    m_label->setText(QString::fromStdString(label));
}

void CNoticePopupDlg::OnAutoClose(bool on) {
    // The word of a store that never came stands on the popup, or alone
    // when the popup went meanwhile.
    QPointer<CNoticePopupDlg> self(this);
    m_setting->Store(on, [self] { ShowWithoutWaiting(self, kRegistryHeldChangeText); });
    if (!on) {
        m_label->hide();
        m_timer.stop();
        return;
    }
    m_label->setText(QString::fromStdString(CNoticePopupPresenter::CountdownText(CNoticePopupPresenter::kCountdownSeconds)));
    m_label->show();
    m_presenter.StartCountdown();
    m_timer.start();
}

void CNoticePopupDlg::Decide(const CNoticeDecision& decision) {
    if (decision.action == ENoticeNavigation::OpenBrowser && m_onWebLink)
        m_onWebLink(decision.target);
    else if (decision.action == ENoticeNavigation::ProgramLink && m_onProgramLink)
        m_onProgramLink(decision.target);
}

namespace {

bool ClosesThePopup(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

} // namespace

void CNoticePopupDlg::keyPressEvent(QKeyEvent* event) {
    if (ClosesThePopup(event)) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The web view keeps the keys it is given (Escape among them) from the
// dialog: Enter and Escape close the popup before any widget of it, the
// view's own included, sees them.
bool CNoticePopupDlg::eventFilter(QObject* watched, QEvent* event) {
    // A window manager raises a window that is clicked or made active,
    // modal dialogs above their own children too: the popup stands again
    // above the window that opened it (the settings for the preview), so a
    // click there never hides it.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress) &&
        watched->isWidgetType() && parentWidget() && static_cast<QWidget*>(watched)->window() == parentWidget()->window())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && ClosesThePopup(static_cast<QKeyEvent*>(event))) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            QTimer::singleShot(0, this, [this] { close(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CNoticePopupDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    m_view->setGeometry(0, 0, w, std::max(0, h - kBottom));
    m_autoClose->setGeometry(6, h - kBottom + 3, 90, 20);
    m_label->setGeometry(100, h - kBottom + 3, std::max(0, w - 100 - 70), 20);
    m_close->setGeometry(w - 64, h - kBottom + 2, 58, 22);
}

CNoticePopupDlg* ShowNoticePopup(const std::string& text, CNoticePopupDlg::CLinkHandler onProgramLink, QWidget* parent) {
    auto* popup = new CNoticePopupDlg(
        text, [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); },
        std::move(onProgramLink), parent);
    popup->show();
    return popup;
}

} // namespace velodar
