#include "patcher/TrelInstallerApp.h"

#include "engine/core/EngineTiming.h"
#include "engine/update/InstallFolder.h"
#include "engine/update/UpdateVersions.h"
#include "patcher/MessageBoxPrompts.h"
#include "patcher/PatcherSteps.h"
#include "patcher/PatcherTexts.h"
#include "patcher/TrelInstallerDlg.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>

namespace velodar {

int CTrelInstallerApp::InitInstance(const std::vector<std::string>& args) {
    // Pinned now: an archive may replace this very executable, which moves
    // the running file into the staging folder.
    GetExecutableFolder();
    SetCurrentDirToProgramFolder();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kPatcherTitle));
    // Any argument means the main program started us and is ending now.
    if (!args.empty())
        WaitForParentExit(ParentToWaitFor(args), g_Timing.patcherParentWaitMs);

    // One patcher at a time in a folder: a second one waits for the first
    // to end, and gives up (still starting the program) when it does not.
    CInstallFolderLock lock;
    if (!lock.Acquire(GetProgramFolder(), g_Timing.patcherLockWaitMs)) {
        StartMainProgram();
        return 1;
    }
    TidyInstallFolder(GetProgramFolder());
    // The archive of the version already installed is of no more use.
    RemoveInstalledPatchArchive(GetProgramFolder(), GetRegVersion());

    CMessageBoxPrompts prompts;
    CTrelInstallerDlg dlg(prompts);
    prompts.SetParent(&dlg);
    dlg.Start();
    dlg.exec();
    return 1;
}

} // namespace velodar
