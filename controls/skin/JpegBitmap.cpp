/*
 * Loads a picture at most once. LoadFromResource resolves a path through CResourceImages and hands
 * it to LoadFromFile, which reads the bytes for LoadFromData to decode.
 */
#include "controls/skin/JpegBitmap.h"

#include "controls/skin/ResourceImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace velodar {

CJpegBitmap::~CJpegBitmap() = default;

int CJpegBitmap::LoadFromResource(int id, const QString& type, const QColor& fill) {
    if (!IsNull())
        return 0;
    const QString path = CResourceImages::Path(type, id);
    if (path.isEmpty())
        return 0;
    return LoadFromFile(path, fill);
}

int CJpegBitmap::LoadFromFile(const QString& path, const QColor& fill) {
    if (!IsNull())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return LoadFromData(file.readAll(), fill);
}

int CJpegBitmap::LoadFromData(const QByteArray& data, const QColor& fill) {
    if (!IsNull() || data.isEmpty())
        return 0;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // QImageReader detects the format from the data itself, so the resource type name does not
    // limit which format the file may hold.
    QImageReader reader(&buffer);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return 0;
    if (!fill.isValid()) {
        m_image = std::move(decoded);
        return 1;
    }
    // Drawing onto an opaque RGB32 canvas filled with fill replaces transparent parts with that
    // colour.
    QImage out(decoded.size(), QImage::Format_RGB32);
    out.fill(fill);
    QPainter painter(&out);
    painter.drawImage(0, 0, decoded);
    painter.end();
    m_image = std::move(out);
    return 1;
}

} // namespace velodar
