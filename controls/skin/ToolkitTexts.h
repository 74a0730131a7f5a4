#pragma once
// The windows speak Korean whatever the desktop's language: so do the
// toolkit's own dialogs and words (file pickers, their column titles). And
// the terminal a program was started from stays quiet unless something
// failed.

class QTranslator;

namespace velodar {

// Loads the toolkit's Korean texts of one catalogue ("qtbase",
// "qtwebengine") into `translator` and installs it; false when the
// catalogue is not on this machine (the toolkit's own words stay then).
// Window thread only, with the application object made.
bool InstallKoreanToolkitTexts(QTranslator& translator, const char* catalogue);

// Keeps the toolkit's notes of what it did by itself, while nothing failed,
// out of the terminal: started without XDG_RUNTIME_DIR, it notes each time
// it picks its own runtime folder (a failure to make or use that folder is
// another warning, and still shows). Every other message goes on to the
// handler that was there before. Called first thing in main, before any
// process is started (a child made by fork keeps it).
void QuietBenignToolkitNotes();

// Whether a message of the toolkit is such a note.
bool IsBenignToolkitNote(const char* message);

} // namespace velodar
