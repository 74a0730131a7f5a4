#include "patcher/TrelInstallerApp.h"

#include "engine/core/EngineTiming.h"
#include "patcher/MessageBoxPrompts.h"
#include "patcher/PatcherSteps.h"
#include "patcher/PatcherTexts.h"
#include "patcher/TrelInstallerDlg.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>

namespace velodar {

int CTrelInstallerApp::InitInstance(const std::vector<std::string>& args) {
    SetCurrentDirToProgramFolder();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kPatcherTitle));
    // Any argument means the main program started us and is ending now.
    if (!args.empty())
        WaitForParentExit(ParentToWaitFor(args), g_Timing.patcherParentWaitMs);

    CMessageBoxPrompts prompts;
    CTrelInstallerDlg dlg(prompts);
    prompts.SetParent(&dlg);
    dlg.Start();
    dlg.exec();
    return 1;
}

} // namespace velodar
