#pragma once
// What every page draws with: the fonts the windows name ("돋움", "굴림")
// mapped to families this desktop has, and one icon per file extension.

#include <QFont>
#include <QMap>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace velodar {

// The families tried for a font the windows name, best first: the
// program's list (controls/skin/ProgramFont.h), so that Hangul comes from a
// Korean font and the backslash has one glyph.
QStringList PageFontFamilies(const QString& family);
// A font of that family at a pixel size.
QFont PageFont(const QString& family, int pixelSize, bool bold = false);

// File icons keyed by extension (lower case), from the MIME database and
// the icon theme, with the generic file provider as the fallback. Window
// thread only.
class CFileIconCache {
public:
    static CFileIconCache& Instance();
    // The icon of a file of this name (only its extension counts).
    QIcon ForFile(const QString& name);
    QIcon ForFolder();
    static QString ExtensionOf(const QString& name);

private:
    // A map, not a hash: GCC's link-time pass warns (falsely) that the
    // hash's first insert may allocate more than any object can be.
    QMap<QString, QIcon> m_icons;
    QIcon m_folder;
};

} // namespace velodar
