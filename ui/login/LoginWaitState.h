#pragma once
// What the login-wait dialog shows and whether it is up, apart from the
// widget: an empty text never replaces the shown one (the chain sends its
// step texts, and an empty one means "no news").

#include <QString>

namespace velodar {

class CLoginWaitState {
public:
    // True when the shown text changed.
    bool SetText(const QString& text) {
        if (text.isEmpty() || text == m_text)
            return false;
        m_text = text;
        return true;
    }
    const QString& Text() const { return m_text; }

    void SetShown(bool shown) { m_shown = shown; }
    bool IsShown() const { return m_shown; }

private:
    QString m_text;
    bool m_shown = false;
};

} // namespace velodar
