#pragma once
// List box whose items show an icon from an image list in a left column and
// a word-wrapped text beside it, each item as tall as its text needs. The
// selected item is black on RGB(210,219,231); a disabled list draws grey
// text and disabled icons. Double clicks reach the parent through
// QListWidget's itemDoubleClicked / doubleClicked signals.
// Window thread only.

#include "controls/skin/ImageList.h"

#include <QListWidget>

namespace velodar {

class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CIconListBox(QWidget* parent = nullptr);
    ~CIconListBox() override;

    // Appends an item with its image index; returns the new index.
    int AddString(const QString& text, int image);
    // Appends an item of the program's own text (a caption): drawn as
    // written, its tabs expanded, where others' names show control
    // characters marked.
    int AddOwnString(const QString& text, int image);
    // Removes one item; returns the remaining count, or -1 for a bad index.
    int DeleteString(int index);
    void SetImageList(const CImageList& images);
    void ClearImageList();
    bool HasImageList() const { return m_hasImages; }
    const CImageList& ImageList() const { return m_images; }

    // Item height for a text at the current width (what the painting uses).
    int MeasureItemHeight(const QString& text) const;

    // The three painting steps that derived lists may replace.
    virtual void DrawTextBackground(int item, QPainter& painter, const QRect& itemRect, const QRect& textRect,
                                    bool disabled, bool selected, const QColor& colour);
    virtual void DrawIconBackground(int item, QPainter& painter, const QRect& itemRect, const QRect& iconRect,
                                    bool disabled, bool selected, const QColor& colour);
    virtual void DrawIcon(int item, QPainter& painter, const QRect& itemRect, const QRect& iconRect, int image,
                          bool disabled, bool selected);

    // Image index of an item added by AddString; -1 for none.
    int ItemImage(int index) const;

    // Role holding the image index; an item without it is not drawn.
    static constexpr int ImageRole = Qt::UserRole + 1;

    // Whether the item's text is drawn cut (a run wider than the box, ended
    // with "…"); it then reads whole in its tooltip.
    bool CutsText(const QModelIndex& index) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    friend class CIconListDelegate;
    int TextWidthForMeasure() const;

    CImageList m_images;
    bool m_hasImages = false;
};

} // namespace velodar
