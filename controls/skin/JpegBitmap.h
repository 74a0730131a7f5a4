#pragma once
// A picture loaded once from the program's pictures (the "JPG" resources,
// see CResourceImages) or from any path or Qt resource name, decoded with
// QImage. Windows draw Image() like any other bitmap. A missing or
// undecodable picture leaves the object empty; that is never an error.
// Not shared between threads; decoding needs no display.

#include <QColor>
#include <QImage>
#include <QString>

namespace velodar {

class CJpegBitmap {
public:
    CJpegBitmap() = default;
    virtual ~CJpegBitmap();

    // fill: drawn under the picture (matters for pictures with transparent
    // parts); an invalid QColor means no fill. The windows pass black.
    // Nonzero when the object now holds the picture; 0 when it already held
    // one (which it keeps) or the picture cannot be read.
    int LoadFromResource(int id, const QString& type = QStringLiteral("JPG"), const QColor& fill = Qt::black);
    int LoadFromFile(const QString& path, const QColor& fill = Qt::black);
    int LoadFromData(const QByteArray& data, const QColor& fill = Qt::black);

    bool IsNull() const { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    QSize Size() const { return m_image.size(); }

private:
    QImage m_image;
};

} // namespace velodar
