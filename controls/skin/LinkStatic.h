#pragma once
// One-line hyperlink label: sized to its text, coloured RGB(0,0,238) until
// opened and RGB(85,26,139) after, in the highlight colour while the mouse
// is over it, with its address as tooltip. A click opens the address in the
// browser (http and https only, see WebLink); a failure beeps and tells the
// user. It reports nothing to its parent.
// Window thread only.

#include "controls/skin/LabelLogic.h"

#include <QColor>
#include <QWidget>

namespace velodar {

class CLinkStatic : public QWidget {
    Q_OBJECT
public:
    explicit CLinkStatic(const QString& text = {}, QWidget* parent = nullptr);
    ~CLinkStatic() override;

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // LabelAlign value, and whether the text is centred vertically; used by
    // the resizing to the text.
    void SetAlignment(int align, bool centreVertically = false);

    // Takes the label into use once its text and place are set: an empty
    // address becomes the text and an empty text the address, the font gets
    // its underline, the label shrinks to its text, the tooltip is set.
    void Attach();

    void SetURL(const QString& url);
    QString URL() const { return m_url; }
    // An invalid hover colour means the palette's highlight colour.
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover = QColor());
    void SetUnderline(bool underline);
    void SetAdjustToFit(bool adjust) { m_adjustToFit = adjust; }

    bool IsVisited() const { return m_visited; }
    bool IsOver() const { return m_over; }
    QColor CurrentColour() const;

    // Opens url; above 32 on success, else an error code.
    int GotoURL(const QString& url);

protected:
    // Beeps and shows why the link did not open.
    virtual void ReportError(int code);

    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PositionWindow();
    void ApplyFont();

    QString m_text;
    QString m_url;
    QColor m_linkColour = QColor(0, 0, 238);
    QColor m_visitedColour = QColor(85, 26, 139);
    QColor m_hoverColour;
    bool m_over = false;
    bool m_visited = false;
    bool m_underline = true;
    bool m_adjustToFit = true;
    bool m_attached = false;
    bool m_pressed = false;
    int m_align = LabelAlign::Left;
    bool m_centreVertically = false;
};

} // namespace velodar
