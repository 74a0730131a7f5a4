#include "ui/web/WebEngineBrowser.h"

#include <signal.h>

#include <chrono>
#include <functional>

#include <QAction>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "ui/web/WebProfile.h"
#include "ui/web/WebRules.h"
#include "ui/web/WebScriptBox.h"

namespace velodar {
namespace {

// The kept link text is taken (and cleared) by the check of each navigation.
constexpr const char* kTakeKeptLink =
    "(function () { var t = window.__velodarKeptLink || ''; window.__velodarKeptLink = ''; return t; })()";

class CServicePage : public QWebEnginePage {
public:
    CServicePage(QWebEngineProfile* profile, CWebEngineBrowser* browser)
        : QWebEnginePage(profile, browser->parent()), m_browser(browser), m_boxes(new CWebScriptBox(this)) {
        connect(this, &QWebEnginePage::certificateError, this,
                [](const QWebEngineCertificateError& error) {
                    QWebEngineCertificateError copy = error;
                    copy.rejectCertificate();
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (url.scheme() == QLatin1String(kProgramLinkScheme)) {
            const QByteArray text = ProgramLinkText(url);
            if (!text.isEmpty())
                CheckKeptLink(text);
            return false;
        }
        // The box scheme answers the page's box script only: a page or a
        // frame that goes there itself loads nothing.
        if (url.scheme() == QLatin1String(CWebScriptBox::kScheme))
            return false;
        // A program link clicked by a page script (no trusted click) arrives
        // as an empty address.
        if (url.isEmpty())
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    // New windows go through newWindowRequested only.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // What a page writes to its console (or the engine says of it, such as
    // a refused load) is the page's business: it never reaches the
    // program's terminal.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

    // The page's boxes are the program's own and hold only this page. They
    // ask through the page's box script; what reaches the engine's own
    // dialog call instead (a frame the script is not on yet) cannot wait
    // without holding the program: an alert is shown and the page goes on,
    // a confirm or a prompt is answered "no".
    void javaScriptAlert(const QUrl&, const QString& text) override {
        m_boxes->Ask(CWebScriptBox::EKind::Alert, text, QString(), nullptr);
    }
    bool javaScriptConfirm(const QUrl&, const QString& text) override {
        // A page's "leave this page?" never holds back a navigation.
        return text == LeavePageQuestion();
    }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString* result) override {
        if (result)
            result->clear();
        return false;
    }

public:
    CWebScriptBox* Boxes() const { return m_boxes; }

private:
    void CheckKeptLink(const QByteArray& text) {
        QPointer<CWebEngineBrowser> browser = m_browser;
        runJavaScript(QString::fromLatin1(kTakeKeptLink), QWebEngineScript::ApplicationWorld,
                      [browser, text](const QVariant& kept) {
                          if (browser && kept.toString().toUtf8() == text)
                              emit browser->programLinkClicked(text);
                      });
    }

    CWebEngineBrowser* m_browser;
    CWebScriptBox* m_boxes;
};

class CEngineNewWindow : public INewWindowRequest {
public:
    explicit CEngineNewWindow(QWebEngineNewWindowRequest& request) : m_request(request) {}
    QUrl Url() const override { return m_request.requestedUrl(); }
    void OpenIn(IWebBrowser& target) override {
        if (auto* engine = qobject_cast<CWebEngineBrowser*>(&target))
            m_request.openIn(engine->Page());
    }

private:
    QWebEngineNewWindowRequest& m_request;
};

// The browser's place in its window: white until the view is made, which
// happens once the place has been drawn for the first time.
// A place of no size is never drawn: once shown, it is ready when its window
// has been put on the screen.
class CWebViewPlace : public QWidget {
public:
    explicit CWebViewPlace(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }
    std::function<void()> onFirstPaint;
    // A window sized by its contents gets the size it would get with the view.
    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent*) override { Ready(); }
    void showEvent(QShowEvent*) override { QTimer::singleShot(0, this, [this] { WaitForScreen(); }); }

private:
    void Ready() {
        if (onFirstPaint) {
            auto call = std::move(onFirstPaint);
            onFirstPaint = nullptr;
            call();
        }
    }
    // Waits for the window's own expose event, not on a timer: a window
    // shown minimised may stay off the screen for hours.
    void WaitForScreen() {
        if (!onFirstPaint || !isVisible())
            return;
        QWindow* shown = window()->windowHandle();
        if (shown && shown->isExposed()) {
            StopWatching();
            Ready();
        } else if (shown && shown != m_watched) {
            StopWatching();
            m_watched = shown;
            shown->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_watched && event->type() == QEvent::Expose)
            QTimer::singleShot(0, this, [this] { WaitForScreen(); });
        return QWidget::eventFilter(watched, event);
    }
    void StopWatching() {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = nullptr;
    }

    QPointer<QWindow> m_watched;
};

// A right click's menu: the engine's own, less the items that do nothing
// here. The page source, the developer tools and a link opened in a new
// window or tab each ask for a window of their own, which these pages never
// get (a new window comes only from a user's click on the page); what is
// left (history, reload, copying, saving through the download question)
// acts.
void ShowActingMenu(QWebEngineView* view, const QPoint& at) {
    QMenu* menu = view->createStandardContextMenu();
    if (!menu)
        return;
    QWebEnginePage* page = view->page();
    for (QWebEnginePage::WebAction idle : {QWebEnginePage::ViewSource, QWebEnginePage::InspectElement,
                                           QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
                                           QWebEnginePage::OpenLinkInNewBackgroundTab})
        menu->removeAction(page->action(idle));
    // Only a link of the web can be saved: a program link (or any other
    // scheme) has nothing to download.
    if (const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest()) {
        const QUrl link = request->linkUrl();
        const QString scheme = link.scheme().toLower();
        const bool webLink = link.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        if (!link.isEmpty() && !webLink)
            menu->removeAction(page->action(QWebEnginePage::DownloadLinkToDisk));
        if (!link.isEmpty() && !link.isValid())
            menu->removeAction(page->action(QWebEnginePage::CopyLinkToClipboard));
    }
    // No separator at either end or twice in a row.
    QAction* previous = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu->removeAction(action);
        else
            previous = action;
    }
    if (previous && previous->isSeparator())
        menu->removeAction(previous);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(at));
}

} // namespace

QString CWebEngineBrowser::ProgramLinkScript() {
    return QStringLiteral(R"JS(
(function () {
    if (window.__velodarLinksHeard)
        return;
    window.__velodarLinksHeard = true;
    document.addEventListener('click', function (event) {
        if (!event.isTrusted || event.button !== 0)
            return;
        var node = event.target;
        while (node && !(node.tagName && node.tagName.toLowerCase() === 'a'))
            node = node.parentNode;
        if (!node)
            return;
        var href = node.getAttribute('href') || '';
        if (href.substr(0, 6).toLowerCase() !== 'vel://')
            return;
        event.preventDefault();
        event.stopImmediatePropagation();
        window.__velodarKeptLink = href;
        window.location.href = 'vel:' + encodeURIComponent(href);
    }, true);
})();
)JS");
}

CWebEngineBrowser::CWebEngineBrowser(QWidget* parentWidget, QWebEngineProfile* profile)
    : m_place(new CWebViewPlace(parentWidget)), m_profile(profile) {
    setParent(m_place);
    auto* layout = new QVBoxLayout(m_place);
    layout->setContentsMargins(0, 0, 0, 0);
    static_cast<CWebViewPlace*>(m_place)->onFirstPaint = [this] {
        // After the frame that showed the place has gone out.
        QTimer::singleShot(0, this, [this] { MakeView(); });
    };
}

CWebEngineBrowser::~CWebEngineBrowser() = default;

namespace {

QWebEngineScript ProgramLinkUserScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("velodar-program-links"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Only the top document: the check reads the kept text there.
    script.setRunsOnSubFrames(false);
    script.setSourceCode(CWebEngineBrowser::ProgramLinkScript());
    return script;
}

QWebEngineScript BoxUserScript(const CWebScriptBox& boxes) {
    QWebEngineScript script;
    script.setName(QStringLiteral("velodar-script-boxes"));
    // In the page's own world: its alert, confirm and prompt are replaced.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(boxes.BoxScript());
    return script;
}

// The page's scripts, put on it anew: a renderer started after one that
// ended gets them from here (the engine does not hand a page's scripts to
// the renderer that replaces a dead one).
void PutScripts(CServicePage* page) {
    QWebEngineScriptCollection& scripts = page->scripts();
    for (const char* name : {"velodar-program-links", "velodar-script-boxes"})
        for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(name)))
            scripts.remove(old);
    scripts.insert(ProgramLinkUserScript());
    scripts.insert(BoxUserScript(*page->Boxes()));
}

// The program-link script on every page of the profile too: the engine
// hands a profile's scripts to each renderer as it starts, so a document in
// a renderer that replaced a dead one has the script from its start (a
// page's own scripts may reach such a renderer only after its document).
// The script runs once per document, whichever copy comes first.
void PutProfileScripts(QWebEngineProfile* profile) {
    QWebEngineScriptCollection* scripts = profile->scripts();
    if (scripts->find(QStringLiteral("velodar-program-links")).isEmpty())
        scripts->insert(ProgramLinkUserScript());
}

// The same, sent again: to a renderer that started after the first copy.
void RePutProfileScripts(QWebEngineProfile* profile) {
    QWebEngineScriptCollection* scripts = profile->scripts();
    for (const QWebEngineScript& old : scripts->find(QStringLiteral("velodar-program-links")))
        scripts->remove(old);
    scripts->insert(ProgramLinkUserScript());
}

} // namespace

void CWebEngineBrowser::MakeView() const {
    if (m_view)
        return;
    auto* self = const_cast<CWebEngineBrowser*>(this);
    m_view = new QWebEngineView(m_place);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    QWebEngineView* view = m_view;
    connect(m_view, &QWidget::customContextMenuRequested, self, [view](const QPoint& at) { ShowActingMenu(view, at); });
    QWebEngineProfile* profile = m_profile ? m_profile : ServiceWebProfile();
    PutProfileScripts(profile);
    auto* page = new CServicePage(profile, self);
    page->Boxes()->SetShown(m_boxesShown);
    PutScripts(page);
    m_view->setPage(page);
    m_place->layout()->addWidget(m_view);
    m_place->setFocusProxy(m_view);
    connect(page, &QWebEnginePage::titleChanged, self, &IWebBrowser::titleChanged);
    self->WatchInput(m_view);
    for (QObject* child : m_view->children())
        self->WatchInput(child);
    connect(page, &QWebEnginePage::loadStarted, self, [self, page] {
        self->ForgetLinks();
        if (self->m_rendererEnded) {
            self->m_rendererEnded = false;
            PutScripts(page);
        }
    });
    // A renderer that replaces a dead one gets the scripts as soon as it is
    // there, before the document it is to show.
    connect(page, &QWebEnginePage::renderProcessPidChanged, self, [page](qint64 pid) {
        if (pid > 0) {
            PutScripts(page);
            RePutProfileScripts(page->profile());
        }
    });
    connect(page, &QWebEnginePage::loadFinished, self, [self, page](bool ok) {
        self->m_probeAnswered = true;
        // Should the document have come before its scripts (a renderer just
        // started), they are put on it now; the script runs once per document.
        QPointer<CWebEngineBrowser> ready(self);
        const int serial = self->m_linksSerial;
        page->runJavaScript(ProgramLinkScript(), QWebEngineScript::ApplicationWorld, [ready, serial](const QVariant&) {
            if (ready && ready->m_linksSerial == serial)
                ready->LinksReady();
        });
        if (self->m_postLoading) {
            self->m_postLoading = false;
            if (ok)
                self->ForgetPostedForm();
        }
        emit self->loadFinished(ok);
    });
    connect(page->action(QWebEnginePage::Back), &QAction::changed, self, &IWebBrowser::historyChanged);
    connect(page->action(QWebEnginePage::Forward), &QAction::changed, self, &IWebBrowser::historyChanged);
    connect(page, &QWebEnginePage::newWindowRequested, self, [self](QWebEngineNewWindowRequest& request) {
        // As a browser's popup blocker: a page opens a window only in answer
        // to the user's click or key, never from a script of its own (the
        // request is then dropped and nothing opens).
        if (!request.isUserInitiated())
            return;
        CEngineNewWindow wrapped(request);
        emit self->newWindowRequested(wrapped);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, self,
            [self](QWebEnginePage::RenderProcessTerminationStatus, int) { self->OnRendererGone(); });
    if (self->m_pending) {
        const QWebEngineHttpRequest request = *self->m_pending;
        self->m_pending.reset();
        page->load(request);
    }
}

QString CWebEngineBrowser::GonePage() const {
    return QString::fromUtf8(m_boxesShown ? kRendererGoneHtml : kQuietGoneHtml);
}

// The page is loaded again once; a renderer that dies again soon after
// leaves a page that says so, not a reload without end. A renderer the
// browser ended itself (it did not answer) goes on with what was asked.
void CWebEngineBrowser::OnRendererGone() {
    m_rendererEnded = true;
    ForgetLinks();
    m_heldInput.clear();
    EndScriptBox();
    // Not from inside the engine's own report.
    QPointer<CWebEngineBrowser> self(this);
    if (m_afterGone) {
        auto again = std::move(m_afterGone);
        m_afterGone = nullptr;
        QTimer::singleShot(0, this, [self, again] {
            if (self && self->m_view)
                again();
        });
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool recent = m_rendererReloaded && now - *m_rendererReloaded < std::chrono::milliseconds(kRendererRetryMs);
    if (recent) {
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_view)
                self->Page()->setHtml(self->GonePage());
        });
        return;
    }
    m_rendererReloaded = now;
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_view)
            self->Page()->triggerAction(QWebEnginePage::Reload);
    });
}

void CWebEngineBrowser::EndScriptBox() {
    if (m_view)
        static_cast<CServicePage*>(Page())->Boxes()->End();
}

bool CWebEngineBrowser::ScriptBoxOpen() const {
    return m_view && static_cast<CServicePage*>(Page())->Boxes()->Open();
}

QWidget* CWebEngineBrowser::ScriptBox() const {
    return m_view ? static_cast<CServicePage*>(Page())->Boxes()->Box() : nullptr;
}

void CWebEngineBrowser::SetScriptBoxesShown(bool shown) {
    m_boxesShown = shown;
    if (m_view)
        static_cast<CServicePage*>(Page())->Boxes()->SetShown(shown);
}

// What the person asked for is done at once; a renderer that does not
// answer meanwhile (a page's endless script holds it) is ended, and what
// was asked is done again in the renderer that replaces it.
void CWebEngineBrowser::Leave(const std::function<void()>& act) {
    EndScriptBox();
    // A page asked for anew may be loaded again once more after a crash.
    m_rendererReloaded.reset();
    act();
    if (!m_view)
        return;
    const int serial = ++m_probeSerial;
    m_probeAnswered = false;
    QPointer<CWebEngineBrowser> self(this);
    Page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant&) {
        if (self && self->m_probeSerial == serial)
            self->m_probeAnswered = true;
    });
    QTimer::singleShot(kBusyMs, this, [self, serial, act] {
        if (!self || self->m_probeSerial != serial || self->m_probeAnswered || !self->m_view)
            return;
        const qint64 pid = self->Page()->renderProcessPid();
        if (pid <= 0)
            return;
        self->m_afterGone = act;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
}

void CWebEngineBrowser::WatchInput(QObject* widget) {
    if (widget && widget->isWidgetType())
        widget->installEventFilter(this);
}

bool CWebEngineBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::ChildAdded)
        WatchInput(static_cast<QChildEvent*>(event)->child());
    else if (m_view && watched != m_view && HoldUntilLinksReady(watched, event))
        return true;
    return IWebBrowser::eventFilter(watched, event);
}

bool CWebEngineBrowser::HoldUntilLinksReady(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    if (m_linksReady)
        return false;
    // Only a click is held, and what follows it until it is let go.
    if (m_heldInput.empty() && event->type() != QEvent::MouseButtonPress)
        return false;
    // A renderer that does not answer (a page's endless script) gets no
    // more than a click's worth of the person's input.
    if (m_heldInput.size() >= kMaxHeldInput)
        return true;
    m_heldInput.emplace_back(static_cast<QWidget*>(watched), std::unique_ptr<QEvent>(event->clone()));
    if (!m_linksAsked)
        AskLinks();
    return true;
}

// The script put on the document shown; its answer means it is there. An
// answer from a document that has gone meanwhile is asked again.
void CWebEngineBrowser::AskLinks() {
    m_linksAsked = true;
    QPointer<CWebEngineBrowser> self(this);
    const int serial = m_linksSerial;
    Page()->runJavaScript(ProgramLinkScript(), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant&) {
        if (!self)
            return;
        if (self->m_linksSerial == serial)
            self->LinksReady();
        else if (!self->m_heldInput.empty() && self->m_view)
            self->AskLinks();
    });
}

void CWebEngineBrowser::LinksReady() {
    m_linksReady = true;
    m_linksAsked = false;
    auto held = std::move(m_heldInput);
    m_heldInput.clear();
    // Given back in order, past this filter.
    for (auto& [widget, event] : held)
        if (widget)
            QCoreApplication::sendEvent(widget, event.get());
}

void CWebEngineBrowser::ForgetLinks() {
    ++m_linksSerial;
    m_linksReady = false;
    m_linksAsked = false;
}

QWidget* CWebEngineBrowser::Widget() { return m_place; }

QWebEngineView* CWebEngineBrowser::View() const {
    MakeView();
    return m_view;
}

QWebEnginePage* CWebEngineBrowser::Page() const { return View()->page(); }

// A second load before the view exists makes the view at once: the first
// one is not dropped unseen (the home page's first page before the login's).
void CWebEngineBrowser::Load(const QWebEngineHttpRequest& request) {
    if (!m_view && !m_pending) {
        m_pending = request;
        return;
    }
    MakeView();
    m_view->page()->load(request);
}

void CWebEngineBrowser::Navigate(const QUrl& url) {
    Leave([this, url] {
        m_postLoading = false;
        Load(QWebEngineHttpRequest(url));
    });
}

void CWebEngineBrowser::Post(const QUrl& url, const QByteArray& formBody) {
    if (formBody.isEmpty()) {
        Navigate(url);
        return;
    }
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(formBody);
    Leave([this, request] {
        m_postLoading = true;
        Load(request);
    });
}

void CWebEngineBrowser::ForgetPostedForm() {
    Page()->runJavaScript(QStringLiteral("history.replaceState(history.state, '', location.href);"),
                          QWebEngineScript::ApplicationWorld);
}

// Before the view exists there is no history and nothing to stop or reload.
void CWebEngineBrowser::Back() {
    if (m_view)
        Leave([this] { Page()->triggerAction(QWebEnginePage::Back); });
}
void CWebEngineBrowser::Forward() {
    if (m_view)
        Leave([this] { Page()->triggerAction(QWebEnginePage::Forward); });
}
// A page stopped while its renderer did not answer is replaced by a short
// page that says so.
void CWebEngineBrowser::Stop() {
    if (!m_view) {
        m_pending.reset();
        return;
    }
    EndScriptBox();
    Page()->triggerAction(QWebEnginePage::Stop);
    const int serial = ++m_probeSerial;
    m_probeAnswered = false;
    QPointer<CWebEngineBrowser> self(this);
    Page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant&) {
        if (self && self->m_probeSerial == serial)
            self->m_probeAnswered = true;
    });
    QTimer::singleShot(kBusyMs, this, [self, serial] {
        if (!self || self->m_probeSerial != serial || self->m_probeAnswered || !self->m_view)
            return;
        const qint64 pid = self->Page()->renderProcessPid();
        if (pid <= 0)
            return;
        self->m_afterGone = [self] {
            if (self)
                self->Page()->setHtml(QString::fromUtf8(self->m_boxesShown ? kStoppedHtml : kQuietGoneHtml));
        };
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
}
void CWebEngineBrowser::Reload() {
    if (m_view)
        Leave([this] { Page()->triggerAction(QWebEnginePage::Reload); });
}

QUrl CWebEngineBrowser::Url() const {
    if (!m_view)
        return m_pending ? m_pending->url() : QUrl();
    return Page()->url();
}
QString CWebEngineBrowser::Title() const { return m_view ? Page()->title() : QString(); }
bool CWebEngineBrowser::CanGoBack() const { return m_view && Page()->action(QWebEnginePage::Back)->isEnabled(); }
bool CWebEngineBrowser::CanGoForward() const {
    return m_view && Page()->action(QWebEnginePage::Forward)->isEnabled();
}

} // namespace velodar
