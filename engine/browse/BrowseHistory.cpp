/*
 * Keeps the browse history as one registry binary value made of fixed 20-byte entries. LoadRaw
 * reads the value into a buffer sized for 30 entries and accepts only a whole number of entries.
 * AddToBrowseHistory writes the new entry first with the stored ones behind it, and
 * ReadBrowseHistory decodes each entry. ClearBrowseHistory deletes the value through the registry
 * object directly.
 */
#include "engine/browse/BrowseHistory.h"

#include "engine/registry/RegistryRoutines.h"
#include "platform/registry/Registry.h"
#include "platform/text/Cp949.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velodar {

namespace {

// 600 bytes: 30 entries of 20 bytes each.
constexpr std::size_t kHistoryBytes = kBrowseHistoryEntrySize * kBrowseHistoryMaxEntries;

// The stored bytes when the value is readable and a whole number of entries.
bool LoadRaw(std::array<char, kHistoryBytes>* buffer, std::uint32_t* length) {
    *length = static_cast<std::uint32_t>(buffer->size());
    // length goes in as the buffer size and comes back as the stored size. Any result other than 1
    // is treated as no usable history.
    if (RegQueryData(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, buffer->data(), length) != 1)
        return false;
    return *length % kBrowseHistoryEntrySize == 0;
}

} // namespace

int AddToBrowseHistory(const std::string& userId) {
    char entry[kBrowseHistoryEntrySize] = {};
    // The ID is first put into its zero-filled wire form, because duplicates are found by
    // comparing all 20 bytes.
    if (PutFixedField(entry, sizeof entry, userId) < 0)
        return 0;

    std::array<char, kHistoryBytes> stored{};
    std::uint32_t length = 0;
    std::array<char, kHistoryBytes> out{};
    std::uint32_t outLength = kBrowseHistoryEntrySize;
    std::memcpy(out.data(), entry, kBrowseHistoryEntrySize);
    if (LoadRaw(&stored, &length)) {
        for (std::uint32_t at = 0; at < length; at += kBrowseHistoryEntrySize) {
            // An ID that is already present leaves the stored order untouched and counts as
            // success without a write.
            if (std::memcmp(stored.data() + at, entry, kBrowseHistoryEntrySize) == 0)
                return 1;
        }
        // At most 29 stored entries follow the new one. With 30 stored (600 bytes), kept is 580,
        // so the last and oldest entry drops out.
        const std::uint32_t kept = std::min<std::uint32_t>(length, kHistoryBytes - kBrowseHistoryEntrySize);
        std::memcpy(out.data() + kBrowseHistoryEntrySize, stored.data(), kept);
        outLength += kept;
    }
    return RegSetBinary(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, out.data(), outLength);
}

int ReadBrowseHistory(std::vector<std::string>* userIds) {
    userIds->clear();
    std::array<char, kHistoryBytes> stored{};
    std::uint32_t length = 0;
    if (!LoadRaw(&stored, &length))
        return 0;
    for (std::uint32_t at = 0; at < length; at += kBrowseHistoryEntrySize) {
        std::string id;
        // Entries that do not decode, or that decode to an empty ID, are skipped without ending
        // the read.
        if (GetFixedField(stored.data() + at, kBrowseHistoryEntrySize, &id) && !id.empty())
            userIds->push_back(std::move(id));
    }
    return 1;
}

int ClearBrowseHistory() {
    // Straight to the registry: a missing key or value is an empty history
    // (done), which the one-call routines cannot tell from a failure.
    CRegistry& registry = CRegistry::Instance();
    CRegKey key;
    long result = registry.OpenKey(CRegistry::kLocalMachine, kBrowseHistoryKey, &key);
    if (result == REG_OK)
        result = registry.DeleteValue(key, kBrowseHistoryValue);
    // REG_NOT_FOUND from either the open or the delete means no history is left, so it counts as
    // done.
    return result == REG_OK || result == REG_NOT_FOUND ? 1 : 0;
}

} // namespace velodar
