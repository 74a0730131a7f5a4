#pragma once
// Button painted from one picture per state (normal, pressed, hover,
// disabled, focus) with its caption drawn over it. A push button stays a push
// button, a check box toggles on a click or the space key, a radio button
// checks itself and unchecks the other buttons of its group. clicked() is the
// parent's notice of a click, as for any button.
// Window thread only.

#include "controls/skin/SkinButtonLogic.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QImage>

namespace velodar {

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    // Posted to the other buttons of a group when a radio button turns on, so
    // they uncheck after the current event has been handled.
    static constexpr QEvent::Type UncheckEvent = static_cast<QEvent::Type>(QEvent::User + 0x100);

    explicit CSkinButton(int kind = SkinButtonKind::Push, QWidget* parent = nullptr);
    ~CSkinButton() override;

    int Kind() const { return m_kind; }

    // Pictures by path or Qt resource name; an empty or unreadable one is
    // simply absent. An absent disabled picture takes the normal one.
    // reserved is ignored; drawingMode is clamped to 0..2; a negative
    // textOffset counts as 0; edge non-zero draws a 3-D edge.
    void SetBitmaps(const QString& normal, const QString& pressed, const QString& hover,
                    const QString& disabled, const QString& focus, int reserved = 0, int drawingMode = 0,
                    int edge = 0, int textOffset = 0);
    // The same by bitmap resource id (0 = none), looked up in the picture folder.
    void SetBitmaps(int normal, int pressed, int hover, int disabled, int focus, int reserved = 0,
                    int drawingMode = 0, int edge = 0, int textOffset = 0);

    void SetTooltipText(const QString& text);
    void SetTextColor(const QColor& colour);
    // For a button whose pictures are one for every state: while disabled
    // it is washed out over them, so it looks disabled.
    void SetWashedOutWhenDisabled(bool on) { m_washOut = on; }

    // Check state; always 0 for a push button. Turning a radio button on
    // posts UncheckEvent to the other buttons of its group.
    void SetCheck(int check);
    int GetCheck() const { return m_check; }

    // Buttons with the same parent and the same group number (>= 0) form a
    // radio group; -1, the default, is no group.
    void SetGroup(int group) { m_group = group; }
    int Group() const { return m_group; }

    bool IsHover() const { return m_hover; }
    bool IsPressing() const { return m_pressing; }
    // The choice the next paint makes.
    SkinButtonPaint CurrentPaint() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void DrawPicture(QPainter& painter, const QImage& image, const QRect& r) const;

    int m_kind;
    int m_check = 0;
    int m_group = -1;
    bool m_hover = false;
    bool m_pressing = false;
    bool m_washOut = false;
    QImage m_pictures[kSkinPictureCount];
    int m_drawMode = SkinDrawMode::Stretch;
    int m_edge = 0;
    int m_textOffset = 0;
    QColor m_textColour;
};

} // namespace velodar
