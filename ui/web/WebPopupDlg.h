#pragma once
// The web popup of the home page: the board and point-purchase pages that
// the site opens in a new window, shown with the request's own document so
// a form posted into the new window keeps its data. Application-modal but
// opened without a nested loop (it starts inside the browser's new-window
// call); it deletes itself when closed. Escape never closes it; Enter is
// the page's own unless the focus is outside the browser.
// Window thread only.

#include <QDialog>

namespace velodar {

class CWebEngineBrowser;
class INewWindowRequest;
class IWebBrowser;

class CWebPopupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWebPopupDlg(QWidget* parent = nullptr);
    CWebEngineBrowser& Browser() { return *m_browser; }

    // Opens a popup with the request's document; its program links are
    // passed on as `opener`'s.
    static CWebPopupDlg* Open(INewWindowRequest& request, QWidget* parent, IWebBrowser& opener);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CWebEngineBrowser* m_browser;
};

// The new-window rule of the service's windows other than the home page
// (which applies it through its presenter): the board and point pages in a
// popup, other http and https pages in the desktop's browser, nothing else.
void RouteNewWindow(INewWindowRequest& request, QWidget* parent, IWebBrowser& opener);

} // namespace velodar
