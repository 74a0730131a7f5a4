/*
 * Filters Enter, Escape and Space app-wide. Each press is swallowed and recorded. A release
 * schedules Settle after the repeat gap. Settle replays one tap to the release's receiver only if
 * the key neither repeated nor was pressed again.
 */
#include "ui/main/HeldKeyGuard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace velodar {

bool CHeldKeyGuard::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (m_passing || (!press && event->type() != QEvent::KeyRelease))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    if (code != Qt::Key_Return && code != Qt::Key_Enter && code != Qt::Key_Escape && code != Qt::Key_Space)
        return false;
    const auto at = m_keys.find(code);
    if (press) {
        if (at == m_keys.end()) {
            m_keys.emplace(code, CKey{});
        } else {
            // Pressed again before a release, or right behind one: it repeats.
            at->second.repeated = true;
            // Clearing released makes the pending Settle leave this key recorded as still held.
            at->second.released = false;
        }
        return true;
    }
    if (at == m_keys.end())
        return true; // pressed before the box came
    CKey& k = at->second;
    k.repeated = k.repeated || key->isAutoRepeat();
    k.released = true;
    k.receiver = watched;
    k.modifiers = key->modifiers();
    k.text = key->text();
    // Example: a release at t followed by a repeat's press at t. The press clears released, so
    // this Settle at t+100 ms returns early.
    QTimer::singleShot(kRepeatGapMs, this, [this, code] { Settle(code); });
    return true;
}

void CHeldKeyGuard::Settle(int code) {
    const auto at = m_keys.find(code);
    if (at == m_keys.end() || !at->second.released)
        return; // a press came behind the release: the key is still down
    const CKey k = at->second;
    m_keys.erase(at);
    if (k.repeated || !k.receiver)
        return;
    QKeyEvent tapPress(QEvent::KeyPress, code, k.modifiers, k.text);
    QKeyEvent tapRelease(QEvent::KeyRelease, code, k.modifiers, k.text);
    // Lets the replayed events pass this filter instead of being recorded again.
    m_passing = true;
    QCoreApplication::sendEvent(k.receiver, &tapPress);
    // The press may have destroyed the receiver; the QPointer then reads null.
    if (k.receiver)
        QCoreApplication::sendEvent(k.receiver, &tapRelease);
    m_passing = false;
}

} // namespace velodar
