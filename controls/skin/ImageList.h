#pragma once
// A list of equally sized icons, shared by value (the pixmaps are implicitly
// shared, so a control keeps its own copy and no owner has to outlive it).
// Window thread only.

#include <QList>
#include <QPixmap>
#include <QSize>

namespace velodar {

class CImageList {
public:
    CImageList() = default;
    explicit CImageList(QSize iconSize) : m_size(iconSize) {}

    QSize IconSize() const { return m_size; }
    int Count() const { return static_cast<int>(m_images.size()); }
    int Add(const QPixmap& image);
    // Null pixmap for an index out of range.
    QPixmap Icon(int index) const;

private:
    QSize m_size;
    QList<QPixmap> m_images;
};

} // namespace velodar
