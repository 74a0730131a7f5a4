// "update.ini" as the web host (or whatever answers in its place) delivers
// it: the bytes become the program folder's file, and every value the live
// update and the patcher read from it is read. A file that counts as a
// version file gives the version it names; every value keeps its cap.

#include "FuzzSupport.h"

#include "engine/update/IniFile.h"
#include "engine/update/UpdateVersions.h"

#include <cstdlib>
#include <fstream>

namespace velodar::fuzz {
namespace {

std::vector<CSeed> Seeds() {
    return {
        {"update.ini", ToBytes("[MAIN]\r\nVERSION=3\r\nBADWORD=2\r\nPATCHER_VERSION=1\r\n"
                               "UPDATEURL=http://127.0.0.1:8080/patchdata/\r\n"
                               "ARCHIVE_SHA256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\r\n")},
        {"update-quoted.ini", ToBytes("\xEF\xBB\xBF; published\n[main]\n  version = \"-12\"\n"
                                      "[OTHER]\nVERSION=9\n[MAIN]\nupdateurl='https://h/p/'\n")},
        {"portal.html", ToBytes("<html><body>[MAIN] VERSION=x</body></html>\n")},
    };
}

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    setenv("VELODAR_HOME", ScratchFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = UpdateIniPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    const int version = GetIniVersion();
    if (IniHasVersion()) {
        const std::string text = ReadIniString(path, "MAIN", "VERSION", "", 32);
        FUZZ_CHECK(!text.empty());
        FUZZ_CHECK(version == static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
    }
    (void)GetIniBadwordVersion();
    (void)GetIniPatcherVersion();
    FUZZ_CHECK(GetIniUpdateUrl().size() <= kMaxUpdateUrlChars);
    FUZZ_CHECK(GetIniPatcherSha256().size() <= 128 && GetIniArchiveSha256().size() <= 128);
    return 0;
}
