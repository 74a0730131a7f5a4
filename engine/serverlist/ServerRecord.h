#pragma once
// One online file server as the list server describes it. The 96 bytes are
// the same in the list server's page message and in memory: a page is copied
// into records as it comes, so the layout below must never change.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velodar {

// Categories of a server (its DataGroup setting).
inline constexpr int kServerCategories = 6;

struct CServerRecord {
    uint8_t channel;      // 0 or 1: the list server keeps two separate lists
    int8_t category;      // 0 video, 1 images, 2 music, 3 utilities, 4 games, 5 other
    char userId[20];      // owner's ID, zero-filled; a full 20-character ID has no terminator
    char title[50];       // server title (CP949 bytes as they came)
    uint32_t openTime;    // time_t at which the server was opened
    uint32_t address;     // IPv4, network byte order, used as is in a sockaddr_in
    uint16_t tcpPort;     // file server port, network byte order
    uint16_t udpPort;     // search responder port, network byte order
    uint32_t iconFlag;    // picks one of the two icons of the online servers page
    uint32_t shareable;   // non-zero: the server takes part in file search
    int32_t ping;         // negative: none known

    // The owner's ID as a string of at most 20 characters.
    std::string UserId() const;
};

static_assert(sizeof(CServerRecord) == 96, "CServerRecord is a wire record of 96 bytes");
static_assert(offsetof(CServerRecord, userId) == 2);
static_assert(offsetof(CServerRecord, title) == 22);
static_assert(offsetof(CServerRecord, openTime) == 72);
static_assert(offsetof(CServerRecord, address) == 76);
static_assert(offsetof(CServerRecord, tcpPort) == 80);
static_assert(offsetof(CServerRecord, udpPort) == 82);
static_assert(offsetof(CServerRecord, iconFlag) == 84);
static_assert(offsetof(CServerRecord, shareable) == 88);
static_assert(offsetof(CServerRecord, ping) == 92);

} // namespace velodar
