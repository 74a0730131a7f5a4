#pragma once
// Label showing a short text in a small HTML subset (bold, italic,
// underline, colours, line breaks, aligned paragraphs, centred blocks and
// links), broken into lines that fit and centred vertically. The link under
// the mouse turns RGB(255,0,0) and underlined and the hand cursor shows.
// A click on an "APP:" link emits appCommand(word) with the text after
// "APP:" before the click handler returns (connect the parent directly);
// "WEB:" links do nothing; other links open in the browser when they are
// http or https addresses (see WebLink), else the user is told why not.
// Window thread only.

#include "controls/skin/HtmlLayout.h"

#include <QColor>
#include <QWidget>

namespace velodar {

class CHtmlStatic : public QWidget {
    Q_OBJECT
public:
    explicit CHtmlStatic(QWidget* parent = nullptr);
    ~CHtmlStatic() override;

    // Shown from the next paint on.
    void SetText(const QString& html);
    QString Text() const { return m_text; }
    void SetBkColor(const QColor& colour);
    void SetHoverColor(const QColor& colour) { m_hoverColour = colour; }
    void SetHoverUnderline(bool on) { m_hoverUnderline = on; }

    // Follows a link; above 32 on success, else an error code.
    int GotoURL(const QString& link);

    // The current layout (built by the last paint).
    const CHtmlLayout& Layout() const { return m_layout; }
    bool IsHovering() const { return m_hovering; }

signals:
    void appCommand(const QString& command);

protected:
    // Tells the user why a link failed to open (a message box).
    virtual void ReportError(int code);

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void UpdateHover(int x, int y, bool inside);

    QString m_text;
    QColor m_background;
    QColor m_hoverColour = QColor(255, 0, 0);
    bool m_hoverUnderline = true;
    bool m_layoutValid = false;
    CHtmlLayout m_layout;
    CHtmlStyle m_defaultStyle;
    bool m_hovering = false;
    bool m_pressed = false;
};

} // namespace velodar
