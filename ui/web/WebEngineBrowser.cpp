#include "ui/web/WebEngineBrowser.h"

#include <QAction>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "ui/web/WebProfile.h"
#include "ui/web/WebRules.h"

namespace velodar {
namespace {

// The kept link text is taken (and cleared) by the check of each navigation.
constexpr const char* kTakeKeptLink =
    "(function () { var t = window.__velodarKeptLink || ''; window.__velodarKeptLink = ''; return t; })()";

class CServicePage : public QWebEnginePage {
public:
    CServicePage(QWebEngineProfile* profile, CWebEngineBrowser* browser)
        : QWebEnginePage(profile, browser->parent()), m_browser(browser) {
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
        // A program link clicked by a page script (no trusted click) arrives
        // as an empty address.
        if (url.isEmpty())
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    // New windows go through newWindowRequested only.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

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

} // namespace

QString CWebEngineBrowser::ProgramLinkScript() {
    return QStringLiteral(R"JS(
(function () {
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
    : m_view(new QWebEngineView(parentWidget)) {
    setParent(m_view);
    auto* page = new CServicePage(profile ? profile : ServiceWebProfile(), this);
    QWebEngineScript script;
    script.setName(QStringLiteral("velodar-program-links"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Only the top document: the check reads the kept text there.
    script.setRunsOnSubFrames(false);
    script.setSourceCode(ProgramLinkScript());
    page->scripts().insert(script);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::titleChanged, this, &IWebBrowser::titleChanged);
    connect(page, &QWebEnginePage::loadFinished, this, &IWebBrowser::loadFinished);
    connect(page->action(QWebEnginePage::Back), &QAction::changed, this, &IWebBrowser::historyChanged);
    connect(page->action(QWebEnginePage::Forward), &QAction::changed, this, &IWebBrowser::historyChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // As a browser's popup blocker: a page opens a window only in answer
        // to the user's click or key, never from a script of its own (the
        // request is then dropped and nothing opens).
        if (!request.isUserInitiated())
            return;
        CEngineNewWindow wrapped(request);
        emit newWindowRequested(wrapped);
    });
}

CWebEngineBrowser::~CWebEngineBrowser() = default;

QWidget* CWebEngineBrowser::Widget() { return m_view; }
QWebEnginePage* CWebEngineBrowser::Page() const { return m_view->page(); }

void CWebEngineBrowser::Navigate(const QUrl& url) { Page()->load(url); }

void CWebEngineBrowser::Post(const QUrl& url, const QByteArray& formBody) {
    if (formBody.isEmpty()) {
        Page()->load(url);
        return;
    }
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(formBody);
    Page()->load(request);
}

void CWebEngineBrowser::Back() { Page()->triggerAction(QWebEnginePage::Back); }
void CWebEngineBrowser::Forward() { Page()->triggerAction(QWebEnginePage::Forward); }
void CWebEngineBrowser::Stop() { Page()->triggerAction(QWebEnginePage::Stop); }
void CWebEngineBrowser::Reload() { Page()->triggerAction(QWebEnginePage::Reload); }

QUrl CWebEngineBrowser::Url() const { return Page()->url(); }
QString CWebEngineBrowser::Title() const { return Page()->title(); }
bool CWebEngineBrowser::CanGoBack() const { return Page()->action(QWebEnginePage::Back)->isEnabled(); }
bool CWebEngineBrowser::CanGoForward() const { return Page()->action(QWebEnginePage::Forward)->isEnabled(); }

} // namespace velodar
