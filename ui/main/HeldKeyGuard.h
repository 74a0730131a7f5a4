#pragma once
// While a box whose answer ends the program is up, its keys (Enter,
// Escape, Space) answer it only as a tap: pressed and let go while it is
// up, without repeating. A key held down from before the box came (a
// person leaning on Enter, a key whose release went astray while another
// window closed) repeats into the box the moment it shows and would answer
// it before anyone has read it; such a key is dropped until it is let go.
// The display repeats a held key as a release and a press with the same
// time, or as presses alone: a release counts once no press followed it
// for a moment, and the tap then reaches the window the release came to.
//
// Installed on the application object for as long as the box is up.
// Window thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

namespace velodar {

class CHeldKeyGuard final : public QObject {
public:
    // Longer than the display takes to put a repeat's press behind its release.
    static constexpr int kRepeatGapMs = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CKey {
        bool repeated = false;
        bool released = false;
        QPointer<QObject> receiver;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    void Settle(int code);

    std::map<int, CKey> m_keys; // the keys pressed since the guard came
    bool m_passing = false;
};

} // namespace velodar
