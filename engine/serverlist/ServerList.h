#pragma once
// The online servers, as the list server delivers them page by page. The list
// is rebuilt, never patched: the first page of a refresh empties it and each
// page adds its records in order; a user listed twice keeps the first record.
//
// Threads: the list session's thread adds records; the user-interface thread
// and the search client's worker read. Add and ClearAll take the list's lock
// themselves; every reader (Lookup, walking the arrays, reading the counters)
// must hold Mutex() around the read and around its use of the record. The
// lock is re-entrant; never hold it while waiting for a thread that takes it.

#include "engine/serverlist/ServerRecord.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velodar {

class CServerList {
public:
    static constexpr int kChannels = 2;
    static constexpr int kMaxPerChannel = 6000;

    CServerList();
    ~CServerList();
    CServerList(const CServerList&) = delete;
    CServerList& operator=(const CServerList&) = delete;

    // Empties both channels, their counters and the user-ID index.
    void ClearAll();

    // Files a copy of the record in its channel (byte 0). Ignored, returning
    // false, when the channel is not 0 or 1, the channel is full, or the
    // record's user ID is already listed in either channel.
    bool Add(const CServerRecord* record);

    // Finds a user's record in either channel: 1 and *out set, else 0.
    // Caller holds Mutex(); *out stays valid until the next ClearAll.
    int Lookup(std::string_view userId, CServerRecord** out);

    // Readers walk Count(ch) records from Records(ch); caller holds Mutex().
    int Count(int channel) const;
    const CServerRecord* Records(int channel) const;
    // Records of a category 0..5 in the channel; out-of-range gives 0.
    int CategoryCount(int channel, int category) const;

    std::recursive_mutex& Mutex() { return m_mutex; }

private:
    struct Channel {
        std::unique_ptr<CServerRecord[]> records;
        int count = 0;
        int categories[kServerCategories] = {};
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::recursive_mutex m_mutex; // guards m_channels and m_index
    Channel m_channels[kChannels];
    std::unordered_map<std::string, CServerRecord*, KeyHash, std::equal_to<>> m_index;
};

// Created at start-up and kept for the whole run.
extern CServerList* g_pServerList;

} // namespace velodar
