/*
 * Wraps the patcher's process and file steps around platform calls, building each patch path from
 * the program folder.
 */
#include "patcher/PatcherSteps.h"

#include "engine/update/UpdateVersions.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Process.h"

#include <cstdio>
#include <cstdlib>

namespace velodar {

int ParentToWaitFor(const std::vector<std::string>& args) {
    if (args.empty())
        return 0;
    // The loop stops one short of the end so every "/parent" has a following value. An id that is
    // not wholly decimal, or lies outside 2..0x7ffffffe, is skipped and the scan goes on, so
    // {"/parent","abc"} falls back to the parent process.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "/parent")
            continue;
        const std::string& id = args[i + 1];
        char* end = nullptr;
        long pid = std::strtol(id.c_str(), &end, 10);
        if (!id.empty() && *end == '\0' && pid > 1 && pid < 0x7fffffff)
            return static_cast<int>(pid);
    }
    int parent = GetParentProcessId();
    return parent > 1 ? parent : 0;
}

void WaitForParentExit(int pid, int ms) {
    if (pid > 0)
        WaitForProcessExit(pid, ms);
}

std::string ArchiveName(int version) {
    return PatchArchiveName(version);
}

std::string ArchivePath(int version) {
    return GetProgramFolder() + ArchiveName(version);
}

void DeletePatchFiles(int both, int version) {
    std::remove(UpdateIniPath().c_str());
    if (both == 1)
        std::remove(ArchivePath(version).c_str());
}

int StartMainProgram() {
    return StartProcess(GetProgramFolder() + kMainExeName, {});
}

} // namespace velodar
