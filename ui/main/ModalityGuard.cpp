#include "ui/main/ModalityGuard.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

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

void CModalityGuard::Place(QDialog* dialog) {
    if (!dialog || !dialog->isWindow())
        return;
    // The show of a widget window creates its window first.
    QWindow* window = dialog->windowHandle();
    if (!window)
        return;
    QWindow* top = QGuiApplication::modalWindow();
    if (top && top != window && !StandsOn(window, top) && !StandsOn(top, window))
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
