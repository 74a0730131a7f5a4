#include "ui/main/ModalityGuard.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace velodar {
namespace {

// Whether `ancestor` is `window` or one of its parents or transient parents.
bool StandsOn(const QWindow* window, const QWindow* ancestor) {
    for (const QWindow* w = window; w; w = w->transientParent() ? w->transientParent() : w->parent())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

CModalityGuard::CModalityGuard(QObject* parent) : QObject(parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The toolkit itself hands the activation on only for an application
    // modal window; for the window-modal ones it is done here.
    connect(app, &QGuiApplication::focusWindowChanged, this, [](QWindow* focused) {
        if (!focused)
            return;
        QPointer<QWindow> blocking = BlockingDialog(focused);
        if (!blocking)
            return;
        // After the focus change has been dealt with, and only while the
        // blocked window still holds the focus.
        QPointer<QWindow> from = focused;
        QMetaObject::invokeMethod(
            qApp,
            [from, blocking] {
                if (from && blocking && QGuiApplication::focusWindow() == from && blocking->isVisible())
                    blocking->requestActivate();
            },
            Qt::QueuedConnection);
    });
}

QWindow* CModalityGuard::BlockingDialog(QWindow* window) {
    if (!window)
        return nullptr;
    std::vector<QWindow*> blocking;
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate != window && candidate->isVisible() && candidate->modality() == Qt::WindowModal &&
            StandsOn(candidate, window))
            blocking.push_back(candidate);
    QWindow* chosen = nullptr;
    for (QWindow* candidate : blocking) {
        bool covered = false;
        for (QWindow* other : blocking)
            if (other != candidate && StandsOn(other, candidate))
                covered = true;
        if (covered)
            continue;
        // Of two branches, the one that came last.
        if (!chosen || candidate == QGuiApplication::modalWindow())
            chosen = candidate;
    }
    return chosen;
}

void CModalityGuard::Place(QDialog* dialog) {
    if (!dialog || !dialog->isWindow())
        return;
    // The show of a widget window creates its window first.
    QWindow* window = dialog->windowHandle();
    if (!window)
        return;
    QWindow* top = QGuiApplication::modalWindow();
    // A window of its own (no parent, not a dialog's type) that no modal
    // window blocks stays apart from them: tied to one, it would count as
    // standing on that one's parents, which the modal window blocks.
    const bool ownWindow = !dialog->parentWidget() && window->type() == Qt::Window;
    const bool blocksAll = top && top->modality() == Qt::ApplicationModal && !top->transientParent();
    if (top && top != window && !StandsOn(window, top) && !StandsOn(top, window) && (!ownWindow || blocksAll))
        window->setTransientParent(top);
    // Without a window to stand on a dialog keeps the modality it asked for.
    if (dialog->windowModality() == Qt::ApplicationModal && window->transientParent()) {
        dialog->setWindowModality(Qt::WindowModal);
        // The window took the dialog's modality when it was made modal.
        window->setModality(Qt::WindowModal);
    }
}

bool CModalityGuard::eventFilter(QObject* watched, QEvent* event) {
    // The show event comes before the window is mapped and before a modal
    // one starts blocking others.
    if (event->type() == QEvent::Show && watched->isWidgetType())
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow() && !event->spontaneous())
            Place(dialog);
    return QObject::eventFilter(watched, event);
}

} // namespace velodar
