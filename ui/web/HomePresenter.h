#pragma once
// The home page's rules, without a widget: the toolbar's commands, the
// back and forward buttons' states from the browser's own history state,
// the title, the status line's words and where the pages' new windows go.
// Window thread only.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "ui/web/WebBrowser.h"
#include "ui/web/WebRules.h"

namespace velodar {

// What the home page asks of the program.
class IHomeActions {
public:
    virtual ~IHomeActions() = default;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void OpenSettings() = 0;
    virtual void OpenLogFolder() = 0;
    // Logs the refresh and asks the cash server for the balance.
    virtual void RefreshPoints() = 0;
    // The help page in the web page window.
    virtual void OpenHelp() = 0;
    // The web popup with the request's own document.
    virtual void OpenPopup(INewWindowRequest& request) = 0;
    // An http or https page in the desktop's browser.
    virtual void OpenInDesktop(const QUrl& url) = 0;
    // A program link the user clicked on a page, as its target held it.
    virtual void OpenProgramLink(const QByteArray& text) = 0;
    virtual bool LoggedIn() const = 0;
};

class CHomePresenter {
public:
    // The toolbar's controls, by their ids.
    enum EButton { kBack = 1090, kForward = 1091, kStop = 1093, kRefresh = 1067, kHome = 1092, kHelp = 1063 };

    CHomePresenter(IWebBrowser& browser, IHomeActions& actions) : m_browser(browser), m_actions(actions) {}

    // The page's first load: the site's root page.
    void Start();
    void OnButton(int id);
    // The status line's "APP:" word; run after the click that produced it
    // has returned (the page posts it).
    void OnStatusCommand(const QString& word);
    void OnNewWindow(INewWindowRequest& request);
    void OnProgramLink(const QByteArray& text) { m_actions.OpenProgramLink(text); }

    // The web site's login page with the credentials in a form post (never
    // in the address, where logs and the history would keep them).
    void OpenLogin(const std::string& userId, const std::string& password);
    void Navigate(const QUrl& url) { m_browser.Navigate(url); }

    bool BackEnabled() const { return m_browser.CanGoBack(); }
    bool ForwardEnabled() const { return m_browser.CanGoForward(); }

private:
    IWebBrowser& m_browser;
    IHomeActions& m_actions;
};

} // namespace velodar
