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
// newWindowRequested comes only for windows the user asked for (a click or
// a key on the page): what a page's script opens by itself opens nothing.
// Window thread only.

#include "ui/web/WebBrowser.h"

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

    QWidget* Widget() override;
    QWebEngineView* View() const { return m_view; }
    QWebEnginePage* Page() const;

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

private:
    QWebEngineView* m_view;
};

} // namespace velodar
