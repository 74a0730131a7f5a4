// The patcher program `update`.

#include "patcher/TrelInstallerApp.h"

#include "controls/skin/ProgramFont.h"
#include "controls/skin/ToolkitTexts.h"

#include <QApplication>
#include <QTranslator>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Nothing in the terminal unless something failed.
    velodar::QuietBenignToolkitNotes();
    QApplication app(argc, argv);
    // The main program's fonts: one glyph for each character.
    velodar::UseProgramFonts();
    // Korean like the main program, whatever the desktop's language.
    QTranslator toolkitTexts;
    velodar::InstallKoreanToolkitTexts(toolkitTexts, "qtbase");
    std::vector<std::string> args(argv + 1, argv + argc);
    velodar::CTrelInstallerApp patcher;
    return patcher.InitInstance(args);
}
