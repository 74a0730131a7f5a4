// A program link ("vel://...") as it reaches the program from outside: the
// command line, a second start, a web page, a note. It goes the whole way
// of OpenLinkText against a server list that knows two users. A link that
// parses writes back to one that parses the same; its anchor adds no markup;
// a download it asks for names only a file and folder that stay inside the
// download folder.

#include "FuzzSupport.h"
#include "NameChecks.h"

#include "engine/link/LinkOpener.h"
#include "engine/serverlist/ServerList.h"

#include <algorithm>
#include <cstring>

namespace velodar::fuzz {
namespace {

class CCheckingOpener : public ILinkOpener {
public:
    void RequestDownload(const std::string& userId, const std::string& folderPath, const std::string& fileName,
                         int64_t size, uint32_t, uint16_t) override {
        FUZZ_CHECK(size >= 0);
        FUZZ_CHECK(userId.size() <= 3 * CFileLink::kMaxUserIdBytes);
        FUZZ_CHECK(PeerNameHolds(fileName, EPeerName::Name));
        FUZZ_CHECK(PeerNameHolds(folderPath, EPeerName::RemoteFolder));
    }
    void ExplorePeer(uint32_t, uint16_t, const std::string& userId) override {
        FUZZ_CHECK(userId.size() <= 3 * CFileLink::kMaxUserIdBytes);
    }
};

std::size_t Count(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

void CheckRoundTrip(const std::string& prepared) {
    std::unique_ptr<CLink> link = ParseLink(prepared.c_str());
    if (!link)
        return;
    if (CFileLink* f = link->AsFileLink()) {
        FUZZ_CHECK(f->GetSize() >= 0);
        const std::string again = MakeFileLink(f->GetUserId(), f->GetFolderPath(), f->GetFileName(), f->GetSize());
        std::unique_ptr<CLink> reparsed = ParseLink(again.c_str());
        FUZZ_CHECK(reparsed && reparsed->AsFileLink());
        const CFileLink* g = reparsed->AsFileLink();
        FUZZ_CHECK(g->GetUserId() == f->GetUserId() && g->GetFolderPath() == f->GetFolderPath() &&
                   g->GetFileName() == f->GetFileName() && g->GetSize() == f->GetSize());
        const std::string html =
            MakeFileLinkHtml(f->GetUserId(), f->GetFolderPath(), f->GetFileName(), f->GetSize());
        FUZZ_CHECK(Count(html, '<') == 2 && Count(html, '>') == 2 && Count(html, '"') == 0 && Count(html, '\'') == 0);
        return;
    }
    CUserServerLink* s = link->AsServerLink();
    FUZZ_CHECK(s != nullptr);
    std::unique_ptr<CLink> reparsed = ParseLink(MakeServerLink(s->GetUserId()).c_str());
    FUZZ_CHECK(reparsed && reparsed->AsServerLink() && reparsed->AsServerLink()->GetUserId() == s->GetUserId());
    const std::string html = MakeServerLinkHtml(s->GetUserId());
    FUZZ_CHECK(Count(html, '<') == 2 && Count(html, '>') == 2);
}

void AddServer(const char* userId) {
    CServerRecord record{};
    std::strncpy(record.userId, userId, sizeof record.userId);
    record.address = 0x0100007F;
    record.tcpPort = 0x1F90;
    g_pServerList->Add(&record);
}

std::vector<CSeed> Seeds() {
    return {
        {"server", ToBytes("vel://|server|alice|/")},
        {"file", ToBytes(MakeFileLink("alice", "\\Music\\sub", "노래 한 곡.mp3", 4096))},
        {"file-outside", ToBytes("VEL%3A%2F%2F%7cfile%7cbob%7c%5CDocs%7ca*b.txt%7c12%7c%2F")},
        {"html", ToBytes(MakeFileLinkHtml("bob", "\\Docs", "a b.txt", 1))},
    };
}

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    g_pServerList = new CServerList();
    AddServer("alice");
    AddServer("bob");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = ToText(std::span(data, size));
    CCheckingOpener opener;
    (void)OpenLinkText(text, opener);
    CheckRoundTrip(PrepareOutsideLink(text));
    return 0;
}
