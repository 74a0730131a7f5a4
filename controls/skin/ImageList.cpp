/*
 * Keeps pixmaps in insertion order; Add returns each image's index for later Icon lookups.
 */
#include "controls/skin/ImageList.h"

namespace velodar {

int CImageList::Add(const QPixmap& image) {
    m_images.append(image);
    return Count() - 1;
}

QPixmap CImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return m_images.at(index);
}

} // namespace velodar
