/*
 * Maps a resource type and id to an image file path. Folder tries the override, then the
 * environment variable, then the executable's directory, and Path probes the extensions in that
 * folder.
 */
#include "controls/skin/ResourceImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velodar {

namespace {
QString& FolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

void CResourceImages::SetFolder(const QString& folder) { FolderOverride() = folder; }

QString CResourceImages::Folder() {
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    const QString home = qEnvironmentVariable("VELODAR_HOME");
    if (!home.isEmpty())
        return QDir(home).filePath(QStringLiteral("res/images"));
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("res/images"));
}

QString CResourceImages::Path(const QString& type, int id) {
    // Ids of zero and below give no path, which CJpegBitmap treats as no picture.
    if (id <= 0)
        return {};
    const QDir dir(Folder());
    // E.g. type "JPG" and id 1304 give the stem "jpg1304", tried as jpg1304.png first.
    const QString stem = type.toLower() + QString::number(id);
    static const char* const kExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp"};
    for (const char* ext : kExtensions) {
        const QString path = dir.filePath(stem + QLatin1String(ext));
        if (QFileInfo::exists(path))
            return path;
    }
    return dir.filePath(stem + QStringLiteral(".png"));
}

} // namespace velodar
