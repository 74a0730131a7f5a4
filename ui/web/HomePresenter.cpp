/*
 * Turns the home page's input into browser calls or IHomeActions requests. It keeps no state of
 * its own, only references to the browser and the actions, and both must outlive it. The page
 * forwards its toolbar clicks, queued status-line words, new-window requests and program links
 * here.
 */
#include "ui/web/HomePresenter.h"

namespace velodar {

void CHomePresenter::Start() { m_browser.Navigate(ServiceUrl(kHomeWebPath)); }

// Home loads the same page that Start loads. Ids not in EButton are ignored.
void CHomePresenter::OnButton(int id) {
    switch (id) {
    case kBack:
        m_browser.Back();
        break;
    case kForward:
        m_browser.Forward();
        break;
    case kStop:
        m_browser.Stop();
        break;
    case kRefresh:
        m_browser.Reload();
        break;
    case kHome:
        m_browser.Navigate(ServiceUrl(kHomeWebPath));
        break;
    case kHelp:
        m_actions.OpenHelp();
        break;
    default:
        break;
    }
}

void CHomePresenter::OnStatusCommand(const QString& word) {
    // The login state is read when the word arrives, so the same word can be decided against
    // whichever state holds at that moment. None does nothing.
    switch (StatusCommand(word, m_actions.LoggedIn())) {
    case EStatusCommand::Connect:
        m_actions.Connect();
        break;
    case EStatusCommand::Disconnect:
        m_actions.Disconnect();
        break;
    case EStatusCommand::OpenLogFolder:
        m_actions.OpenLogFolder();
        break;
    case EStatusCommand::OpenSettings:
        m_actions.OpenSettings();
        break;
    case EStatusCommand::RefreshPoints:
        m_actions.RefreshPoints();
        break;
    case EStatusCommand::None:
        break;
    }
}

void CHomePresenter::OnNewWindow(INewWindowRequest& request) {
    // The URL alone picks the target. Refused drops the request and opens nothing anywhere.
    switch (NewWindowTarget(request.Url())) {
    case ENewWindow::Popup:
        m_actions.OpenPopup(request);
        break;
    case ENewWindow::Desktop:
        m_actions.OpenInDesktop(request.Url());
        break;
    case ENewWindow::Refused:
        break;
    }
}

void CHomePresenter::OpenLogin(const std::string& userId, const std::string& password) {
    // The credentials travel only in the form body that LoginFormBody builds, never in the login
    // URL.
    m_browser.Post(ServiceUrl(kLoginWebPath), LoginFormBody(userId, password));
}

} // namespace velodar
