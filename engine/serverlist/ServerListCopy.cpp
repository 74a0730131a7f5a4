/*
 * Copies the shared server list into plain values for readers and converts CP949 text fields to
 * UTF-8. CopyServerChannel and FindServerAddress each hold the list's recursive lock for the whole
 * copy and release it on return, so nothing they return points into the list. ServerFieldText
 * converts a field whole first; if that fails, it retries once with a trailing half character cut
 * off by WholeCharacters.
 */
#include "engine/serverlist/ServerListCopy.h"

#include "platform/text/Cp949.h"

#include <cstring>
#include <mutex>

namespace velodar {

namespace {

// The bytes of a CP949 text up to its last whole character: a lead byte
// 0x81..0xFE takes the byte behind it.
std::size_t WholeCharacters(std::string_view text) {
    // Example: for bytes 41 B0 A1 B0 the walk steps 1 over 0x41, then 2 over B0 A1 to reach 3; the
    // last B0 needs a byte past the end, so 3 is returned.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t step = lead >= 0x81 && lead <= 0xFE ? 2 : 1;
        if (at + step > text.size())
            break;
        at += step;
    }
    return at;
}

CServerRow MakeRow(const CServerRecord& r, std::string userId) {
    CServerRow row;
    row.channel = r.channel;
    row.category = r.category;
    row.userId = std::move(userId);
    row.title = ServerFieldText(r.title, sizeof r.title);
    row.openTime = r.openTime;
    row.address = r.address;
    row.tcpPort = r.tcpPort;
    row.udpPort = r.udpPort;
    row.iconFlag = r.iconFlag;
    row.shareable = r.shareable;
    row.ping = r.ping;
    return row;
}

} // namespace

std::string ServerFieldText(const char* field, std::size_t size) {
    const std::string_view raw(field, strnlen(field, size));
    std::string utf8;
    if (Cp949ToUtf8(raw, &utf8))
        return utf8;
    const std::size_t whole = WholeCharacters(raw);
    // The retry is made only when bytes were actually dropped; a field of whole characters that
    // still fails to convert reads empty.
    if (whole < raw.size() && Cp949ToUtf8(raw.substr(0, whole), &utf8))
        return utf8;
    return std::string();
}

CServerChannelCopy CopyServerChannel(CServerList& list, int channel) {
    CServerChannelCopy copy;
    copy.channel = channel;
    std::lock_guard lock(list.Mutex());
    // bothCount is filled before the channel is checked, so an invalid channel still reports the
    // total.
    copy.bothCount = list.Count(0) + list.Count(1);
    const CServerRecord* records = list.Records(channel);
    if (!records)
        return copy;
    copy.count = list.Count(channel);
    for (int c = 0; c < kServerCategories; ++c)
        copy.categories[c] = list.CategoryCount(channel, c);
    copy.servers.reserve(static_cast<std::size_t>(copy.count));
    for (int i = 0; i < copy.count; ++i) {
        const CServerRecord& r = records[i];
        std::string userId;
        if (!GetFixedField(r.userId, sizeof r.userId, &userId))
            continue;
        copy.servers.push_back(MakeRow(r, std::move(userId)));
    }
    return copy;
}

std::optional<CServerAddress> FindServerAddress(CServerList& list, std::string_view userId) {
    std::string key;
    // The index is keyed by raw CP949 bytes, so the UTF-8 ID is converted first, before the lock
    // is taken.
    if (!Utf8ToCp949(userId, &key))
        return std::nullopt;
    std::lock_guard lock(list.Mutex());
    CServerRecord* record = nullptr;
    if (!list.Lookup(key, &record) || !record)
        return std::nullopt;
    CServerAddress found;
    // The ID is read back from the stored record rather than echoing the caller's text.
    if (!GetFixedField(record->userId, sizeof record->userId, &found.userId))
        return std::nullopt;
    found.address = record->address;
    found.tcpPort = record->tcpPort;
    found.udpPort = record->udpPort;
    return found;
}

} // namespace velodar
