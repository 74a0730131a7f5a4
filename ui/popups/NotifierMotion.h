#pragma once
// The sliding notifier's rules without a window: a text with a click code
// slides out of the panel, stays 7 s and slides back. Showing it again while
// it is out restarts the full stay; while the mouse rests on it the stay
// stops, and leaving it starts the stay anew; the close box sends it back at
// once. A release on the text hands the click code to the main window.
//
// Window thread only.

#include <string>

#include "ui/popups/SlideMotion.h"

namespace velodar {

class CNotifierMotion : public CSlideMotion {
public:
    // 5 px panel tolerance, 10 ms steps; 500 ms out, 7000 ms stay, 200 ms back.
    static constexpr CSlideTimes kTimes{5, 10, 500, 7000, 200};

    explicit CNotifierMotion(IPopupEnvironment& env);

    // Where the text is drawn and what is clickable, in popup coordinates.
    void SetTextRect(const CPopupRect& rect) { m_textRect = rect; }
    const CPopupRect& TextRect() const { return m_textRect; }

    // Click code 0 makes the call do nothing. Auto hide, once cleared, is
    // only set again by the close box.
    void Show(const std::string& text, int clickCode, bool autoHide = true);
    // Also returns the click code to 1.
    void Hide() override;

    // The pointer rests at / left a point of the popup (popup coordinates).
    void MouseHover(const CPopupPoint& p);
    void MouseLeave();
    // The left button released there: the click code for the main window,
    // or 0 when the release was not on the text.
    int MouseRelease(const CPopupPoint& p);

    const std::string& Text() const { return m_text; }
    int ClickCode() const { return m_clickCode; }
    bool AutoHide() const { return m_autoHide; }
    bool MouseOver() const { return m_mouseOver; }
    // The text is drawn as hot (selected colour and font) and the cursor is
    // the hand while the pointer rests on the text.
    bool TextHot() const { return m_mouseOver && InText(m_lastPos); }
    bool HandCursor() const { return InText(m_lastPos); }

protected:
    void OnTimer(int id) override;

private:
    bool InText(const CPopupPoint& p) const;

    std::string m_text;
    int m_clickCode = 1;
    bool m_autoHide = true;
    bool m_mouseOver = false;
    CPopupPoint m_lastPos{-1, -1};
    CPopupRect m_textRect;
};

} // namespace velodar
