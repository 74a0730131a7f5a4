/*
 * Builds page fonts from the program's family list and hands out file and folder icons through one
 * process-wide cache, keyed by lower-case extension, so each lookup happens once. A file's icon is
 * the theme icon of its MIME type, then the type's generic icon, then the platform's plain file
 * icon; the folder icon is the theme's, then the platform's.
 */
#include "ui/pages/PageLook.h"

#include "controls/skin/ProgramFont.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>

namespace velodar {

QStringList PageFontFamilies(const QString& family) { return ProgramFontFamilies(family); }

QFont PageFont(const QString& family, int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(PageFontFamilies(family));
    // A size of zero or less falls back to 12 pixels.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 12);
    font.setBold(bold);
    return font;
}

CFileIconCache& CFileIconCache::Instance() {
    static CFileIconCache cache;
    return cache;
}

QString CFileIconCache::ExtensionOf(const QString& name) {
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // No extension when the dot is missing, starts the last path part or ends the name: ".bashrc",
    // "notes." and "a.b/c" all give an empty string.
    if (dot <= slash + 1 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QIcon CFileIconCache::ForFile(const QString& name) {
    const QString ext = ExtensionOf(name);
    const auto found = m_icons.constFind(ext);
    if (found != m_icons.constEnd())
        return *found;
    QIcon icon;
    if (!ext.isEmpty()) {
        static const QMimeDatabase db;
        // Only the extension counts, so a made-up name "x." plus the extension is matched by
        // extension alone.
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
        }
    }
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = provider.icon(QFileIconProvider::File);
    }
    // The fallback is stored as well, also under the empty key for names without an extension, so
    // each key reaches the MIME database at most once.
    m_icons.insert(ext, icon);
    return icon;
}

QIcon CFileIconCache::ForFolder() {
    if (m_folder.isNull()) {
        m_folder = QIcon::fromTheme(QStringLiteral("folder"));
        if (m_folder.isNull()) {
            static const QFileIconProvider provider;
            m_folder = provider.icon(QFileIconProvider::Folder);
        }
    }
    return m_folder;
}

} // namespace velodar
