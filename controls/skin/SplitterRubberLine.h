#pragma once
// The splitter's rubber line: a see-through overlay in the bar's parent with
// two one-pixel lines either side of the drag position. It takes no mouse
// input and is hidden when the drag ends. Window thread only.

#include <QWidget>

namespace velodar {

class CSplitterRubberLine : public QWidget {
    Q_OBJECT
public:
    explicit CSplitterRubberLine(QWidget* parent);
    ~CSplitterRubberLine() override;
    // vertical: lines run top to bottom, one pixel either side of the centre.
    void ShowAt(const QRect& area, bool vertical);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_vertical = true;
};

} // namespace velodar
