#pragma once
// A button drawn from one bitmap that holds its three looks side by side:
// normal, under the mouse, pressed. A disabled button shows the normal look
// faded. The caption is the accessible name and the tooltip (the picture
// carries the text); without the picture the caption is drawn instead.

#include <QAbstractButton>
#include <QPixmap>

namespace velodar {

class CStripButton : public QAbstractButton {
public:
    CStripButton(int bitmapId, const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // 0 normal, 1 hover, 2 pressed: the look painted now.
    int Look() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_strip;
    bool m_hover = false;
};

} // namespace velodar
