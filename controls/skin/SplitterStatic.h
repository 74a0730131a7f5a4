#pragma once
// Thin bar that the user drags to move the boundary between two panes. While
// the button is held a rubber line follows the mouse; on release the bar
// moves there and moved(id, delta) reports the distance (positive right or
// down). The signal is meant for a direct connection: the owner resizes its
// panes (ChangeWidth) before the release handler returns.
// Window thread only.

#include "controls/skin/SplitterLogic.h"

#include <QWidget>

namespace velodar {

class CSplitterRubberLine;

class CSplitterStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr int SPN_MOVED = 0x401;
    static constexpr QRgb kBarColour = 0xFFD4D4D4;   // RGB(212,212,212)
    static constexpr QRgb kLineColour = 0xFFC8C8C8;  // RGB(200,200,200)

    explicit CSplitterStatic(QWidget* parent = nullptr);
    ~CSplitterStatic() override;

    // rect in the parent's coordinates; fixes orientation and thickness.
    void Create(const QRect& rect, int id);
    // Resizes a pane after a drag (side 1: right edge += dx; side 2: left
    // edge -= dx). Nothing happens to a control without a parent.
    static void ChangeWidth(QWidget* control, int dx, int side);

    int Id() const { return m_id; }
    int Orientation() const { return m_orientation; }
    bool IsDragging() const { return m_dragging; }
    // Current rubber line position in the parent's coordinates.
    QPoint DragPosition() const { return QPoint(m_drag.x, m_drag.y); }
    bool IsRubberLineVisible() const;

signals:
    void moved(int id, int delta);

protected:
    // Shows the rubber line at the drag position (replaces the screen XOR
    // line by an overlay in the parent).
    virtual void DrawDragLine(int x, int y);
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void HideDragLine();

    int m_id = 0;
    int m_orientation = SplitterOrientation::Vertical;
    bool m_dragging = false;
    SplitterPoint m_drag;
    int m_start = 0;
    CSplitterRubberLine* m_line = nullptr;
};

} // namespace velodar
