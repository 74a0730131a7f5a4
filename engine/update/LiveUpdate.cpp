#include "engine/update/LiveUpdate.h"

#include "engine/update/ExecutableCheck.h"
#include "engine/update/InstallFolder.h"
#include "engine/update/Sha256.h"
#include "engine/update/UpdateVersions.h"
#include "engine/util/DownloadFile.h"
#include "engine/util/FileUtil.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Process.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace velodar {

namespace {

// Fetches the patcher into a side file, checks it against the published
// digest and only then puts it in place with its run bit. A failed or
// refused download leaves the installed patcher as it was. Returns 1 when
// the new patcher is in place, 0 when the download failed, -1 when the
// digest refused it.
int FetchPatcher(const std::string& folder, const std::string& digest) {
    const std::string target = folder + kPatcherExeName;
    const std::string staged = target + ".new";
    std::remove(staged.c_str());
    if (!DownloadFile(WebHostUrl(kPatcherWebPath).c_str(), staged.c_str()))
        return 0;
    if (!digest.empty() && !CheckFileSha256(staged, digest)) {
        std::remove(staged.c_str());
        return -1;
    }
    // A page that a portal or a broken host answered with is no patcher.
    if (!IsExecutableForThisMachine(staged)) {
        std::remove(staged.c_str());
        return 0;
    }
    if (chmod(staged.c_str(), 0755) != 0 || std::rename(staged.c_str(), target.c_str()) != 0) {
        std::remove(staged.c_str());
        return 0;
    }
    return 1;
}

} // namespace

ELiveUpdate CheckLiveUpdate(IUserQuestions& questions, int* patcherPid) {
    const std::string folder = GetProgramFolder();
    const std::string ini = folder + kUpdateIniName;

    // What a killed patcher or fetch left behind goes first; while a
    // patcher runs, its files are its own.
    {
        CInstallFolderLock lock;
        if (lock.Acquire(folder, 0))
            TidyInstallFolder(folder);
    }

    if (!FetchUpdateIni())
        return ELiveUpdate::Continue;
    if (!IniHasMainSection()) {
        std::remove(ini.c_str());
        return ELiveUpdate::Continue;
    }

    // The bad-word list has its own version and is brought up to date
    // whatever the program's version says.
    const int iniBadword = GetIniBadwordVersion();
    if (iniBadword != GetRegBadwordVersion()) {
        const std::string db = folder + kBadwordDbName;
        if (DownloadFile(WebHostUrl(kBadwordWebPath).c_str(), db.c_str()))
            SetRegBadwordVersion(iniBadword);
    }

    // A version file that names no program version (or no whole number)
    // starts no update: a missing key would read as 1 and "update" a
    // newer installation down to version 1.
    if (!IniHasVersion()) {
        std::remove(ini.c_str());
        return ELiveUpdate::Continue;
    }
    const int iniVersion = GetIniVersion();
    const int iniPatcher = GetIniPatcherVersion();
    const std::string patcherDigest = GetIniPatcherSha256();

    const int installed = GetRegVersion();
    // An archive of the installed version that an earlier run left goes
    // now, whatever is announced; a patcher at work holds the folder and
    // keeps its files.
    {
        CInstallFolderLock lock;
        if (lock.Acquire(folder, 0))
            RemoveInstalledPatchArchive(folder, installed);
    }
    if (iniVersion == installed) {
        std::remove(ini.c_str());
        return ELiveUpdate::Continue;
    }

    const std::string patcher = folder + kPatcherExeName;
    // A patcher on disk that no longer matches the published digest is
    // fetched again like a stale one, so no unchecked program is started.
    bool fetch = !FileExists(patcher) || iniPatcher != GetRegPatcherVersion() ||
                 (!patcherDigest.empty() && !CheckFileSha256(patcher, patcherDigest));
    if (fetch) {
        int got = FetchPatcher(folder, patcherDigest);
        if (got == 1)
            SetRegPatcherVersion(iniPatcher);
        if (got < 0) {
            std::remove(ini.c_str());
            questions.Ask(kPatcherDigestText, EButtons::Ok);
            return ELiveUpdate::Continue;
        }
    }
    std::remove(ini.c_str());
    // With a published digest only a matching patcher is started; an older
    // one left by a failed download waits for the next start.
    if (!patcherDigest.empty() && !CheckFileSha256(patcher, patcherDigest))
        return ELiveUpdate::Continue;

    if (questions.Ask(kAskUpdateText, EButtons::YesNo) != EAnswer::Yes)
        return ELiveUpdate::Continue;

    // The patcher waits for this very process, named by its id.
    int pid = StartProcess(patcher, {"/parent", std::to_string(GetOwnProcessId())});
    if (pid <= 0)
        return ELiveUpdate::Continue;
    if (patcherPid)
        *patcherPid = pid;
    return ELiveUpdate::StartedPatcher;
}

} // namespace velodar
