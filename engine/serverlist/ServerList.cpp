/*
 * Holds the online servers in two fixed arrays of 6000 records, one per channel, with counters for
 * each category and a hash index from user ID to stored record. Add copies a record into the next
 * free slot of its channel and indexes it. ClearAll resets counts, counters and index but keeps
 * the arrays, so pointers from Lookup point into lasting storage. Only Add and ClearAll lock the
 * recursive mutex themselves.
 */
#include "engine/serverlist/ServerList.h"

#include <cstring>

namespace velodar {

CServerList* g_pServerList = nullptr;

CServerList::CServerList() {
    // Each channel's array is allocated once at full size and never reallocated, so the pointers
    // in the index stay valid.
    for (auto& ch : m_channels)
        ch.records = std::make_unique<CServerRecord[]>(kMaxPerChannel);
    // Room for both full channels, so filling never rehashes.
    m_index.reserve(static_cast<size_t>(kChannels * kMaxPerChannel));
}

CServerList::~CServerList() = default;

void CServerList::ClearAll() {
    std::lock_guard lock(m_mutex);
    for (auto& ch : m_channels) {
        ch.count = 0;
        std::memset(ch.categories, 0, sizeof ch.categories);
    }
    m_index.clear();
}

bool CServerList::Add(const CServerRecord* record) {
    if (!record)
        return false;
    std::lock_guard lock(m_mutex);
    if (record->channel >= kChannels)
        return false;
    Channel& ch = m_channels[record->channel];
    if (ch.count >= kMaxPerChannel)
        return false;
    // A full 20-byte ID has no terminator, so strnlen bounds the key to the field's size.
    std::string_view id(record->userId, strnlen(record->userId, sizeof record->userId));
    if (m_index.find(id) != m_index.end())
        return false;

    CServerRecord* slot = &ch.records[static_cast<size_t>(ch.count)];
    std::memcpy(slot, record, sizeof *slot);
    // The key is copied into a std::string because id views the caller's record, not the stored
    // slot.
    m_index.emplace(std::string(id), slot);
    // A category outside 0..5 is still stored but counted in no category.
    if (record->category >= 0 && record->category < kServerCategories)
        ++ch.categories[record->category];
    ++ch.count;
    return true;
}

int CServerList::Lookup(std::string_view userId, CServerRecord** out) {
    auto it = m_index.find(userId);
    if (it == m_index.end())
        return 0;
    if (out)
        *out = it->second;
    return 1;
}

int CServerList::Count(int channel) const {
    return channel >= 0 && channel < kChannels ? m_channels[channel].count : 0;
}

const CServerRecord* CServerList::Records(int channel) const {
    return channel >= 0 && channel < kChannels ? m_channels[channel].records.get() : nullptr;
}

int CServerList::CategoryCount(int channel, int category) const {
    if (channel < 0 || channel >= kChannels || category < 0 || category >= kServerCategories)
        return 0;
    return m_channels[channel].categories[category];
}

} // namespace velodar
