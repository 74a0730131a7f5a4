#pragma once
// The families every text of the program is drawn in, chosen in one place.
//
// The Korean fonts draw the backslash (U+005C) as a won sign, as Korean
// code pages once did, while Latin fonts draw a backslash; the toolkit
// picks a font for each run of text, so one line of mixed Hangul and Latin
// showed "\" both ways. Every family list of the program therefore starts
// with a Latin font that draws the backslash as one, and the Korean fonts
// follow for the Hangul the Latin font lacks: each character the first font
// has comes from it, so "\" has one glyph wherever it stands. The text itself
// never changes.
// Window thread only.

#include <QFont>
#include <QString>
#include <QStringList>

namespace velodar {

// The program's families for a face a window asks for: the Korean faces of
// the original look ("굴림", "돋움" and their fixed forms) and an empty face
// give the program's list; another face is tried first, unless it is a
// Korean font of its own (whose backslash is a won sign).
QStringList ProgramFontFamilies(const QString& face = QString());
// The Latin family that heads every list (empty when the machine has none).
QString ProgramLatinFamily();
// The application's fonts, the toolkit's own boxes, menus, tooltips and
// lists included, on the program's families (their sizes as they were).
void UseProgramFonts();

} // namespace velodar
