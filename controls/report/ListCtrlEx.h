#pragma once
// A report list that paints its own rows: fixed selection colours, small
// icons in the first two columns, and one chosen column drawn as a progress
// bar whose percentage is the cell's text. Rows are 16 pixels high. Any
// table-shaped model works; a column's alignment is the model's horizontal
// header TextAlignmentRole. Columns are painted in index order, so header
// sections cannot be moved. Window thread only.

#include <QColor>
#include <QTreeView>

namespace velodar {

class CListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    struct Colors {
        QColor text;        // normal text (the palette's Text)
        QColor background;  // normal background (the palette's Base)
        QColor selText{0, 0, 0};
        QColor selBackground{210, 219, 231};
        QColor bar;         // progress bar (the palette's Link)
        QColor barBackground{255, 255, 255};
    };

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // The column drawn as a progress bar; -1 (none) until set.
    void SetProgressColumn(int column);
    int GetProgressColumn() const { return m_progressColumn; }

    // The row height every row gets.
    int MeasureItem() const;

    const Colors& GetColors() const { return m_colors; }
    void SetColors(const Colors& colors);

    // Selected rows keep their selection colours while the list has no focus.
    void SetShowSelAlways(bool on);
    bool GetShowSelAlways() const { return m_showSelAlways; }

    // Columns 0 and 1 show the model's DecorationRole as a small icon, their
    // text moved right to make room and drawn left-aligned. A list whose
    // second column holds no icon names one column: that one keeps its
    // header's alignment.
    void SetSmallIcons(bool on, int iconColumns = 2);
    bool HasSmallIcons() const { return m_smallIcons; }
    bool IsIconColumn(int column) const { return m_smallIcons && column >= 0 && column < m_iconColumns; }

    // The column a cut text loses its middle in (a whole path, so its file
    // name stays in sight); every other column's cut text ends with "…".
    // -1 (none) until set.
    void SetMiddleCutColumn(int column) { m_middleCutColumn = column; }
    Qt::TextElideMode CutMode(int column) const {
        return column == m_middleCutColumn ? Qt::ElideMiddle : Qt::ElideRight;
    }

    // Whether a row painted now shows as selected.
    bool ShowsSelected(bool rowSelected) const;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Colors m_colors;
    int m_progressColumn = -1;
    int m_middleCutColumn = -1;
    bool m_showSelAlways = false;
    bool m_smallIcons = false;
    int m_iconColumns = 2;
};

} // namespace velodar
