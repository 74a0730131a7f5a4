#pragma once
// The sliding notifier: a short text (login results, a lost session, a note
// that arrived) on its skin, sliding out of the desktop's panel. A click on
// the text reports the click code through Clicked, always after the mouse
// handler has returned, so whatever the receiver opens (a modal box) never
// runs inside it. The text is plain text: sender IDs come from the network.
//
// Window thread only.


#include <string>

#include "ui/popups/NotifierMotion.h"
#include "ui/popups/SlidePopupWindow.h"

namespace velodar {

class CTaskbarNotifier : public CSlidePopupWindow {
    Q_OBJECT
public:
    explicit CTaskbarNotifier(IPopupEnvironment& env = RealPopupEnvironment());
    ~CTaskbarNotifier() override;

    void SetTextRect(const QRect& rect);

    // Click code 0 does nothing.
    void Show(const std::string& text, int clickCode, bool autoHide = true);

    CNotifierMotion& Motion() { return m_motion; }
    QString DisplayText() const { return QString::fromStdString(m_motion.Text()); }

signals:
    void Clicked(int clickCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateCursor();

    CNotifierMotion m_motion;
};

} // namespace velodar
