#pragma once
// Acting on a link that reached the program from outside: a server link
// browses that server, a file link queues the file's download. The queue
// and the explorer live above the engine's lower modules, so they come in
// through ILinkOpener.
//
// Threads: the user-interface thread. Takes the server list's lock only
// around the lookup, never while it calls the opener or the event sink.

#include "engine/link/Link.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velodar {

class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    // Queue the download (address and port in network byte order).
    virtual void RequestDownload(const std::string& userId, const std::string& folderPath,
                                 const std::string& fileName, int64_t size, uint32_t address,
                                 uint16_t tcpPort) = 0;
    // Browse the user's server from its root folder "\".
    virtual void ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) = 0;
};

enum class ELinkOpen {
    Done,         // the opener was called
    NotParsed,    // no link of the scheme
    UnknownUser,  // the user is not in the online server list
    HostileName,  // the folder or name could leave the download folder or cannot be asked for
    BadWord,      // the name holds a listed word
    BadSize,      // a file link whose size does not fit 64 bits
};

// Logged when the link's user is not listed.
inline constexpr const char* kLinkUserNotListed =
    "요청하신 서버정보가 리스트에 없습니다. 서버리스트를 갱신해보시면 서버정보를 받으실수도 있습니다.";

// Parses and acts on a link text as it came from outside (PrepareOutsideLink
// is applied). Log lines go to the event sink.
ELinkOpen OpenLinkText(std::string_view text, ILinkOpener& opener);
// Acts on a parsed link.
ELinkOpen OpenLink(CLink& link, ILinkOpener& opener);

} // namespace velodar
