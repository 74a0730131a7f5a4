#pragma once
// Where the program's pictures live. Every bitmap, "JPG", "GIF" and icon
// resource is a replaceable file in one folder, named after its type and id
// ("bitmap218.png", "jpg1304.png", "gif401.gif", "icon128.png"); any format
// QImage reads is accepted under the name, so a person may drop in a JPEG or
// a PNG.
// Window thread only (the folder is a plain static).

#include <QString>

namespace velodar {

class CResourceImages {
public:
    // Overrides the folder (tests, or a program that ships it elsewhere).
    // An empty text returns to the default.
    static void SetFolder(const QString& folder);
    // The set folder, else "$VELODAR_HOME/res/images" when that variable is
    // set, else "res/images" beside the executable.
    static QString Folder();
    // Path of resource id of the given type ("BITMAP", "JPG", "GIF", "ICON"):
    // the first existing file among the accepted extensions, else the ".png"
    // name (which then fails to load, leaving the picture empty). Id 0 gives
    // an empty path: no picture.
    static QString Path(const QString& type, int id);
    static QString Bitmap(int id) { return Path(QStringLiteral("BITMAP"), id); }
    static QString Icon(int id) { return Path(QStringLiteral("ICON"), id); }
};

} // namespace velodar
