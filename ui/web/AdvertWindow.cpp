/*
 * Puts a small browser over the whole window and reloads its advert page when the main window's
 * geometry changes. The constructor installs an event filter on the parent's top-level window. A
 * Show event makes the first load. Move and Resize events then restart a single-shot settle timer,
 * so a drag ends in one OnSettled call. That call reloads only if the geometry differs from the
 * geometry recorded at the last load or settle.
 */
#include "ui/web/AdvertWindow.h"

#include <QEvent>

#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebRules.h"

namespace velodar {

CAdvertWindow::CAdvertWindow(QWidget* parent, IWebBrowser* browser)
    : QWidget(parent), m_browser(browser ? browser : new CWebEngineBrowser(this)) {
    setObjectName(QStringLiteral("advert"));
    // The advert's small window shows no script boxes at all.
    if (auto* engine = qobject_cast<CWebEngineBrowser*>(m_browser))
        engine->SetScriptBoxesShown(false);
    // The browser widget must be a child of this window, or resizeEvent would size a widget this
    // window does not contain.
    if (m_browser->Widget()->parentWidget() != this)
        m_browser->Widget()->setParent(this);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &CAdvertWindow::OnSettled);
    // An advert that did not load leaves the window's ground, not the
    // browser's error page.
    connect(m_browser, &IWebBrowser::loadFinished, this, [this](bool ok) { m_browser->Widget()->setVisible(ok); });
    if (parent) {
        m_watched = parent->window();
        m_watched->installEventFilter(this);
    }
}

CAdvertWindow::~CAdvertWindow() {
    if (m_watched)
        m_watched->removeEventFilter(this);
}

void CAdvertWindow::PostForm(const QUrl& url, const QByteArray& data) { m_browser->Post(url, data); }

void CAdvertWindow::LoadAdvert() {
    // Move and Resize events are ignored until this count is above zero, that is, until the first
    // Show has loaded the page.
    ++m_loads;
    // OnSettled compares against this geometry, so a later settle at the same place does not
    // reload.
    if (m_watched)
        m_loadedGeometry = m_watched->geometry();
    PostForm(ServiceUrl(kAdvertWebPath), {});
}

bool CAdvertWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched) {
        switch (event->type()) {
        case QEvent::Show:
            // Only the first Show loads the page; a hide and show later does not reload it.
            if (m_loads == 0) {
                LoadAdvert();
                // The platform places a window just shown: that is no move.
                m_loadedGeometry = QRect();
                m_settle.start();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Each event restarts the timer, so a drag of many moves reloads once, kSettleMs after
            // its last move.
            if (m_loads > 0)
                m_settle.start();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CAdvertWindow::OnSettled() {
    if (!m_watched)
        return;
    // A null geometry marks the first settle after Show: it is recorded as the reference, and
    // nothing reloads.
    if (m_loadedGeometry.isNull())
        m_loadedGeometry = m_watched->geometry();
    else if (m_watched->geometry() != m_loadedGeometry)
        LoadAdvert();
}

void CAdvertWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The browser always fills the whole window.
    m_browser->Widget()->setGeometry(rect());
}

} // namespace velodar
