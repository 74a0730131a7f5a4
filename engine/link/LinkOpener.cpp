#include "engine/link/LinkOpener.h"

#include "engine/badword/BadWordDB.h"
#include "engine/core/EventSink.h"
#include "engine/serverlist/ServerList.h"
#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"

#include <mutex>

namespace velodar {

namespace {

// The user's record: address and TCP port under the list's lock.
bool LookupServer(const std::string& userId, uint32_t* address, uint16_t* port) {
    // The list holds the IDs as the list server sent them, in CP949.
    std::string wireId;
    if (!g_pServerList || !Utf8ToCp949(userId, &wireId))
        return false;
    std::lock_guard lock(g_pServerList->Mutex());
    CServerRecord* record = nullptr;
    if (!g_pServerList->Lookup(wireId, &record) || !record)
        return false;
    *address = record->address;
    *port = record->tcpPort;
    return true;
}

} // namespace

ELinkOpen OpenLink(CLink& link, ILinkOpener& opener) {
    if (CFileLink* file = link.AsFileLink()) {
        // Refused before anything else: the name and folder become paths on
        // this machine, and nothing may land outside the download folder.
        if (!SplitPeerName(file->GetFileName(), EPeerName::Name) ||
            !SplitPeerName(file->GetFolderPath(), EPeerName::RemoteFolder) || file->GetSize() < 0) {
            EventSink().AddLog("'" + file->GetFileName() + "' 은 받을수 없는 파일 링크입니다.", LOG_WARNING);
            return ELinkOpen::HostileName;
        }
        uint32_t address = 0;
        uint16_t port = 0;
        if (!LookupServer(file->GetUserId(), &address, &port)) {
            EventSink().AddLog(kLinkUserNotListed, LOG_INFO);
            return ELinkOpen::UnknownUser;
        }
        if (NameHasBadWord(g_pBadWordDB, file->GetFileName())) {
            EventSink().AddLog(HarmfulNameLog(file->GetFileName()), LOG_WARNING);
            return ELinkOpen::BadWord;
        }
        opener.RequestDownload(file->GetUserId(), file->GetFolderPath(), file->GetFileName(), file->GetSize(),
                               address, port);
        return ELinkOpen::Done;
    }
    if (CUserServerLink* server = link.AsServerLink()) {
        uint32_t address = 0;
        uint16_t port = 0;
        if (!LookupServer(server->GetUserId(), &address, &port)) {
            EventSink().AddLog(kLinkUserNotListed, LOG_INFO);
            return ELinkOpen::UnknownUser;
        }
        opener.ExplorePeer(address, port, server->GetUserId());
        return ELinkOpen::Done;
    }
    return ELinkOpen::NotParsed;
}

ELinkOpen OpenLinkText(std::string_view text, ILinkOpener& opener) {
    const std::string prepared = PrepareOutsideLink(text);
    std::unique_ptr<CLink> link = ParseLink(prepared.c_str());
    if (!link) {
        // Refused with a word: the user asked for a file and must learn why nothing comes.
        if (const std::optional<std::string> name = OversizedFileLinkName(prepared.c_str())) {
            EventSink().AddLog("'" + *name + "' 은 크기가 너무 커서 받을수 없는 파일 링크입니다.", LOG_WARNING);
            return ELinkOpen::BadSize;
        }
        return ELinkOpen::NotParsed;
    }
    return OpenLink(*link, opener);
}

} // namespace velodar
