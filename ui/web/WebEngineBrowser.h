#pragma once
// The real browser: a web engine view on the service's profile (or another
// profile given), with the program-link script in the application world.
//
// A link of the program's scheme ("vel://|...|/") cannot be held by a URL,
// so a click on one would arrive empty. The injected script, which page
// scripts cannot see or call, turns a trusted click (a real user's) on such
// a link into a navigation to "vel:" + the percent-encoded link and keeps
// the link text in its own world. The page refuses every navigation on
// that scheme and emits programLinkClicked only when the script's kept text
// equals the address's text, so a page that navigates there itself, or
// clicks a link from its own script, is never heard.
//
// The web view (and with the first one the web engine itself) is made once
// its place has been drawn for the first time, so a window with a browser
// appears without waiting for the engine; a load asked for before then is
// made as soon as the view exists (a second one makes the view at once).
// A browser never shown costs nothing.
// View() and Page() make the view at once when it is needed earlier.
//
// newWindowRequested comes only for windows the user asked for (a click or
// a key on the page): what a page's script opens by itself opens nothing.
// A page whose renderer process ends (killed, crashed) is loaded again
// once; when the renderer ends again within kRendererRetryMs of that the
// view shows a short page that says so (HOME or another page loads anew).
// Whatever renderer shows a page, the program-link script is on it: with
// the document as a rule, and a person's click never reaches a document
// before it (the click waits for it).
//
// A page's script boxes are the program's own (CWebScriptBox). What the
// person asks for (a navigation, back, forward, refresh, stop) ends the
// page's box first and is done at once; a renderer that then does not
// answer within kBusyMs (a page's endless script) is ended, and what was
// asked is done again in the one that replaces it.
//
// Window thread only.

#include "ui/web/WebBrowser.h"

#include <QPointer>
#include <QWebEngineHttpRequest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace velodar {

class CWebEngineBrowser : public IWebBrowser {
    Q_OBJECT
public:
    // The view is a child of parentWidget; the browser lives as long as the
    // view. A null profile is the service's profile.
    explicit CWebEngineBrowser(QWidget* parentWidget = nullptr, QWebEngineProfile* profile = nullptr);
    ~CWebEngineBrowser() override;

    // The place of the view, there from the start.
    QWidget* Widget() override;
    QWebEngineView* View() const;
    QWebEnginePage* Page() const;
    bool HasView() const { return m_view != nullptr; }

    void Navigate(const QUrl& url) override;
    void Post(const QUrl& url, const QByteArray& formBody) override;
    void Back() override;
    void Forward() override;
    void Stop() override;
    void Reload() override;

    QUrl Url() const override;
    QString Title() const override;
    bool CanGoBack() const override;
    bool CanGoForward() const override;

    // The script that reports trusted clicks on program links.
    static QString ProgramLinkScript();

    // The open script box of the page ends (as cancelled).
    void EndScriptBox();
    bool ScriptBoxOpen() const;
    // The page's open box; null when none is up.
    QWidget* ScriptBox() const;
    // false: every script box is answered at once and a renderer that
    // keeps ending leaves an empty page (the advert's small window).
    void SetScriptBoxesShown(bool shown);

    static constexpr int kRendererRetryMs = 10000;
    // The most input events held for one click.
    static constexpr std::size_t kMaxHeldInput = 200;
    // How long a renderer may take to answer once the person asked to
    // leave its page before it is ended.
    static constexpr int kBusyMs = 3000;
    static constexpr const char* kRendererGoneHtml =
        "<html><head><title>페이지를 보여 줄 수 없습니다</title></head>"
        "<body style='font-family:sans-serif'><p>페이지를 보여 주던 프로세스가 끝났습니다.</p>"
        "<p>잠시 후 다시 시도해 주세요.</p></body></html>";
    static constexpr const char* kStoppedHtml =
        "<html><head><title>페이지를 멈췄습니다</title></head>"
        "<body style='font-family:sans-serif'><p>응답하지 않던 페이지를 멈췄습니다.</p></body></html>";
    // A small window's page when its renderer keeps ending: nothing.
    static constexpr const char* kQuietGoneHtml =
        "<html><head><title>광고</title></head><body style='margin:0;overflow:hidden'></body></html>";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeView() const;
    // The view's input widgets come here first (the view makes them anew
    // after a renderer ended).
    void WatchInput(QObject* widget);
    // The person's click on a document that may not have the program-link
    // script yet waits until the script is on it (the engine may hand the
    // script to a renderer that replaced a dead one only after its
    // document): a click on a program link made as soon as the page shows
    // is never lost.
    bool HoldUntilLinksReady(QObject* watched, QEvent* event);
    void AskLinks();
    void LinksReady();
    void ForgetLinks();
    // After a form post's page has loaded: its history entry becomes a plain
    // visit of the same address, so going back to it never asks the user
    // to send the form (and the password) again.
    void ForgetPostedForm();
    void Load(const QWebEngineHttpRequest& request);
    void OnRendererGone();
    QString GonePage() const;
    // Does what the person asked, and ends the page's renderer when it does
    // not answer within kBusyMs (act runs again once it has gone).
    void Leave(const std::function<void()>& act);

    QWidget* m_place;
    QWebEngineProfile* m_profile;
    mutable QWebEngineView* m_view = nullptr;
    // The load asked for before the view existed.
    std::optional<QWebEngineHttpRequest> m_pending;
    bool m_postLoading = false;
    // When the page was last loaded again after its renderer ended.
    std::optional<std::chrono::steady_clock::time_point> m_rendererReloaded;
    // A renderer ended since the last load started.
    bool m_rendererEnded = false;
    bool m_boxesShown = true;
    // The renderer's answer to the last probe.
    int m_probeSerial = 0;
    bool m_probeAnswered = true;
    // What to do once the renderer the browser ended has gone.
    std::function<void()> m_afterGone;
    // The program-link script is known to be on the document shown.
    bool m_linksReady = false;
    // The person's clicks held until it is (copies, in order).
    std::vector<std::pair<QPointer<QWidget>, std::unique_ptr<QEvent>>> m_heldInput;
    bool m_linksAsked = false;
    // Counts the documents: an answer about one that has gone is not taken.
    int m_linksSerial = 0;
};

} // namespace velodar
