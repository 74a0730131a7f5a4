#include "ui/web/WebPopupDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebRules.h"

namespace velodar {

CWebPopupDlg::CWebPopupDlg(QWidget* parent) : QDialog(parent), m_browser(new CWebEngineBrowser(this)) {
    setObjectName(QStringLiteral("webPopup"));
    setWindowTitle(QString::fromUtf8("velodar 웹브라우저"));
    if (parent)
        setWindowIcon(parent->window()->windowIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser->Widget());
    resize(800, 600);
    // A page's own window.close() ends the popup.
    connect(m_browser->Page(), &QWebEnginePage::windowCloseRequested, this, &QDialog::close);
    connect(m_browser, &IWebBrowser::newWindowRequested, this,
            [this](INewWindowRequest& request) { RouteNewWindow(request, this, *m_browser); });
}

CWebPopupDlg* CWebPopupDlg::Open(INewWindowRequest& request, QWidget* parent, IWebBrowser& opener) {
    // Over a modal dialog that is up (the page clicked before it came) the
    // popup stands on that dialog: there it is not blocked by it, and it
    // blocks it until it closes. Its window is made again once the page's
    // view is placed, so the parent must be right from the start.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != parent)
        parent = modal;
    auto* popup = new CWebPopupDlg(parent);
    connect(popup->m_browser, &IWebBrowser::programLinkClicked, &opener, &IWebBrowser::programLinkClicked);
    request.OpenIn(*popup->m_browser);
    popup->open();
    return popup;
}

void RouteNewWindow(INewWindowRequest& request, QWidget* parent, IWebBrowser& opener) {
    switch (NewWindowTarget(request.Url())) {
    case ENewWindow::Popup:
        CWebPopupDlg::Open(request, parent, opener);
        break;
    case ENewWindow::Desktop:
        QDesktopServices::openUrl(request.Url());
        break;
    case ENewWindow::Refused:
        break;
    }
}

// Closing ends the page's box (no wait of it is on the stack).
void CWebPopupDlg::closeEvent(QCloseEvent* event) {
    m_browser->EndScriptBox();
    QDialog::closeEvent(event);
}

void CWebPopupDlg::keyPressEvent(QKeyEvent* event) {
    // Keys typed into the page never get here; only the dialog's own ones.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace velodar
