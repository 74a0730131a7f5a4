#pragma once
// Copy-out reads of the online server list for the windows: each call takes
// the list's lock itself, copies what it needs into plain values and
// releases the lock before it returns, so a caller never holds the lock nor
// keeps a pointer into the list. Texts come back in UTF-8.
//
// Threads: any; each call holds the list's lock only while it copies.

#include "engine/serverlist/ServerList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velodar {

// One online server, with the fields the online servers page shows.
struct CServerRow {
    int channel = 0;
    int category = 0;            // 0..5, or any other value the list server sent
    std::string userId;          // UTF-8
    std::string title;           // UTF-8
    std::uint32_t openTime = 0;  // time_t at which the server was opened
    std::uint32_t address = 0;   // IPv4, network byte order
    std::uint16_t tcpPort = 0;   // network byte order
    std::uint16_t udpPort = 0;   // network byte order
    std::uint32_t iconFlag = 0;
    std::uint32_t shareable = 0; // non-zero: takes part in file search
    std::int32_t ping = -1;      // negative: none known
};

// One channel as the list held it at a single moment.
struct CServerChannelCopy {
    int channel = 0;
    int count = 0;      // records of this channel
    int bothCount = 0;  // records of both channels
    int categories[kServerCategories] = {}; // records of each category in this channel
    // In list order. A record whose user ID is not CP949 cannot be named by
    // the windows and is left out, so this may hold fewer than count.
    std::vector<CServerRow> servers;
};

// Where a listed server is reached.
struct CServerAddress {
    std::string userId;        // UTF-8
    std::uint32_t address = 0; // IPv4, network byte order
    std::uint16_t tcpPort = 0; // network byte order
    std::uint16_t udpPort = 0; // network byte order
};

// The servers and counters of channel 0 or 1; any other channel gives an
// empty copy (with bothCount still set).
CServerChannelCopy CopyServerChannel(CServerList& list, int channel);

// The server of a user, by the UTF-8 ID; nothing when the ID is not listed
// or has no CP949 form.
std::optional<CServerAddress> FindServerAddress(CServerList& list, std::string_view userId);

// A record's text field in UTF-8. The list server cuts its fields by bytes,
// so a field may end in half a character: that half is dropped. A field
// that is not CP949 otherwise reads empty.
std::string ServerFieldText(const char* field, std::size_t size);

} // namespace velodar
