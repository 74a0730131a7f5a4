#pragma once
// The home page (page 0 of the main window): a browser on the service's
// web site under a toolbar (back, forward, stop, refresh, home, help), the
// page's title and a status line whose links connect, disconnect, open the
// settings, open the log folder and refresh the points. The site's board
// and point-purchase windows open in the web popup, other windows in the
// desktop's browser. The browser keeps its history while other pages show.
// Window thread only.

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "ui/main/Page.h"
#include "ui/web/HomePresenter.h"

class QLabel;

namespace velodar {

class CHtmlStatic;
class CSkinButton;

// What the page needs of the main window beyond the page host.
struct CHomeCommands {
    std::function<void()> connect;
    std::function<void()> disconnect;
    std::function<void()> openSettings;
    // A program link clicked on a web page (the link hand-over path).
    std::function<void(const QByteArray&)> openProgramLink;
    // Defaults: the cash session's balance request, the desktop's browser,
    // the logged-in flag.
    std::function<void()> requestBalance;
    std::function<void(const QUrl&)> openInDesktop;
    std::function<bool()> loggedIn;
};

class CHomeTabDlg : public CPage, private IHomeActions {
public:
    // A null browser is the real one on the service's profile. A given one
    // stays the caller's; its widget becomes the page's.
    CHomeTabDlg(IPageHost& host, CHomeCommands commands, IWebBrowser* browser = nullptr, QWidget* parent = nullptr);
    ~CHomeTabDlg() override;

    // The status line for connection state 0, 1 or 2 (empty for others).
    void SetStatus(int state);
    void Navigate(const QUrl& url) { m_presenter.Navigate(url); }
    // The web site's login page, the credentials in a form post.
    void OpenLogin(const std::string& userId, const std::string& password);

    IWebBrowser& Browser() { return *m_browser; }
    CHtmlStatic* StatusLine() const { return m_statusLine; }
    QLabel* TitleLabel() const { return m_title; }
    CSkinButton* ToolButton(int id) const;
    // The last web popup opened (null once it closed).
    QWidget* Popup() const { return m_popup; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // IHomeActions
    void Connect() override;
    void Disconnect() override;
    void OpenSettings() override;
    void OpenLogFolder() override;
    void RefreshPoints() override;
    void OpenHelp() override;
    void OpenPopup(INewWindowRequest& request) override;
    void OpenInDesktop(const QUrl& url) override;
    void OpenProgramLink(const QByteArray& text) override;
    bool LoggedIn() const override;

    void UpdateHistoryButtons();

    IPageHost& m_host;
    CHomeCommands m_commands;
    IWebBrowser* m_browser;
    CHomePresenter m_presenter;
    CHtmlStatic* m_statusLine = nullptr;
    QLabel* m_title = nullptr;
    CSkinButton* m_tools[6] = {};
    QImage m_banner;
    QPointer<QWidget> m_popup;
};

} // namespace velodar
