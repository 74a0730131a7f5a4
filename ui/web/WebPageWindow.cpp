#include "ui/web/WebPageWindow.h"

#include <QKeyEvent>
#include <QWindow>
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

void CWebPageDlg::Present(const QRect& geometry) {
    // A window whose native window went while the toolkit still counts it
    // shown (the window it stood on was destroyed, and its transient
    // children with it), or that the window manager minimised, would stay
    // away through a plain show: it is hidden and shown anew, as a closed
    // one is.
    QWindow* shown = windowHandle();
    if (isVisible() && (isMinimized() || !shown || !shown->handle() || !shown->isVisible()))
        hide();
    // Left maximised (or full screen) or not, it comes back at its own size.
    setWindowState(Qt::WindowNoState);
    // Whatever window it stood on before, it stands on the main window.
    if (windowHandle() && parentWidget() && parentWidget()->window()->windowHandle())
        windowHandle()->setTransientParent(parentWidget()->window()->windowHandle());
    // The size is the page's room; the place is the window's outer corner,
    // its title bar included, so the window manager's frame does not stand
    // over the main window's title bar.
    resize(geometry.size());
    move(geometry.topLeft());
    m_corner = geometry.topLeft();
    m_cornerTries = 3;
    show();
    raise();
    activateWindow();
}

void CWebPageDlg::SetTitle(const QString& title) { setWindowTitle(WebPageCaption(title)); }

void CWebPageDlg::Navigate(const QUrl& url) { m_browser->Navigate(url); }

// A window manager that frames the window only once it is mapped, or that
// gives a window left maximised its old place back, may stand the frame
// beside the corner asked for: once the frame is known the window is put
// there again (a few times at most, and never after the person moved it).
void CWebPageDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (!m_corner || !isVisible())
        return;
    const QRect frame = frameGeometry();
    if (frame.topLeft() == *m_corner || m_cornerTries <= 0) {
        m_corner.reset();
        return;
    }
    if (frame == geometry())
        return; // the frame is not known yet
    --m_cornerTries;
    move(*m_corner);
}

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
