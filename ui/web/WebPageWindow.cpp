#include "ui/web/WebPageWindow.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebPopupDlg.h"
#include "ui/web/WebRules.h"

namespace velodar {

CWebPageDlg::CWebPageDlg(QWidget* parent) : QDialog(parent), m_browser(new CWebEngineBrowser(this)) {
    setObjectName(QStringLiteral("webPage"));
    if (parent)
        setWindowIcon(parent->window()->windowIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser->Widget());
    connect(m_browser, &IWebBrowser::newWindowRequested, this,
            [this](INewWindowRequest& request) { RouteNewWindow(request, this, *m_browser); });
}

void CWebPageDlg::SetTitle(const QString& title) { setWindowTitle(WebPageCaption(title)); }

void CWebPageDlg::Navigate(const QUrl& url) { m_browser->Navigate(url); }

// Closing the window ends its page's box.
void CWebPageDlg::hideEvent(QHideEvent* event) {
    m_browser->EndScriptBox();
    QDialog::hideEvent(event);
}

void CWebPageDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velodar
