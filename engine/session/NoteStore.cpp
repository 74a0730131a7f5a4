#include "engine/session/NoteStore.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

#include "engine/registry/RegistryRoutines.h"
#include "platform/text/Cp949.h"

namespace velodar {

namespace {

// Serialises finding a free slot with writing it, inside the process.
std::mutex g_noteLock;

// Room for the longest note: 20 CP949 bytes of sender and 200 of text grow
// to at most 30 and 300 bytes in UTF-8, plus the time and the separators.
constexpr uint32_t kMaxValueBytes = 1000;

bool SenderAccepted(const std::string& sender) {
    if (sender.find('|') != std::string::npos)
        return false;
    const int length = Cp949Length(sender);
    return length >= 0 && length <= CNoteStore::kMaxSenderBytes;
}

bool TextAccepted(const std::string& text) {
    const int length = Cp949Length(text);
    return length >= 0 && length <= CNoteStore::kMaxTextBytes;
}

// The slot a value name stands for, or -1 when it is not one ("%d" of
// 0..199 exactly, so "05" or "5x" never alias slot 5).
int SlotOfName(const std::string& name) {
    if (name.empty() || name.size() > 3)
        return -1;
    for (char c : name)
        if (c < '0' || c > '9')
            return -1;
    if (name.size() > 1 && name[0] == '0')
        return -1;
    const int slot = std::atoi(name.c_str());
    return slot < CNoteStore::kSlots ? slot : -1;
}

// Deletes every value of the notes' key that `deleted` picks (by its
// name); 0 when the key could not be listed or a delete failed. Called with
// the notes' lock held.
int DeleteValues(const std::function<bool(const std::string& name)>& deleted) {
    std::vector<std::string> names;
    if (!RegEnumValueNames(HKEY_LOCAL_MACHINE, CNoteStore::kKey, &names))
        return 0;
    int ok = 1;
    for (const std::string& name : names)
        if (deleted(name) && !RegDeleteValue(HKEY_LOCAL_MACHINE, CNoteStore::kKey, name.c_str()))
            ok = 0;
    return ok;
}

int WriteSlot(int slot, const CStoredNote& note) {
    const std::string name = std::to_string(slot);
    const std::string data = CNoteStore::Format(note);
    return RegSetString(HKEY_LOCAL_MACHINE, CNoteStore::kKey, name.c_str(), data.c_str());
}

} // namespace

std::string CNoteStore::Format(const CStoredNote& note) {
    return note.sender + "|" + std::to_string(note.arrivalTime) + "|" + std::to_string(note.readFlag) + "|" +
        note.text;
}

bool CNoteStore::Parse(const std::string& data, CStoredNote* out) {
    const size_t first = data.find('|');
    if (first == std::string::npos)
        return false;
    const size_t second = data.find('|', first + 1);
    if (second == std::string::npos)
        return false;
    const size_t third = data.find('|', second + 1);
    if (third == std::string::npos)
        return false;
    if (!out)
        return true;
    out->sender = data.substr(0, first);
    out->arrivalTime = std::strtoll(data.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
    out->readFlag = std::atoi(data.substr(second + 1, third - second - 1).c_str());
    out->text = data.substr(third + 1);
    return true;
}

int CNoteStore::Add(const std::string& sender, std::int64_t arrivalTime, const std::string& text) {
    if (!SenderAccepted(sender) || !TextAccepted(text))
        return -1;
    std::lock_guard<std::mutex> lock(g_noteLock);
    std::vector<std::string> names;
    if (!RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &names))
        return -1;
    std::set<int> taken;
    for (const std::string& name : names) {
        const int slot = SlotOfName(name);
        if (slot >= 0)
            taken.insert(slot);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if (taken.count(slot))
            continue;
        CStoredNote note;
        note.sender = sender;
        note.arrivalTime = arrivalTime;
        note.readFlag = 0;
        note.text = text;
        return WriteSlot(slot, note) ? slot : -1;
    }
    return -1;
}

int CNoteStore::Read(int slot, CStoredNote* out) {
    if (!out || slot < 0 || slot >= kSlots)
        return 0;
    std::string data(kMaxValueBytes + 1, '\0');
    uint32_t length = kMaxValueBytes;
    const std::string name = std::to_string(slot);
    if (!RegQueryData(HKEY_LOCAL_MACHINE, kKey, name.c_str(), data.data(), &length))
        return 0;
    data.resize(length);
    // A zero byte cannot be part of a stored text.
    data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
    CStoredNote note;
    if (!Parse(data, &note))
        return 0;
    note.slot = slot;
    *out = note;
    return 1;
}

int CNoteStore::Write(const CStoredNote& note) {
    if (note.slot < 0 || note.slot >= kSlots || !SenderAccepted(note.sender))
        return 0;
    std::lock_guard<std::mutex> lock(g_noteLock);
    return WriteSlot(note.slot, note);
}

int CNoteStore::LoadAll(std::vector<CStoredNote>* out) {
    if (!out)
        return 0;
    out->clear();
    std::vector<std::string> names;
    if (!RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &names))
        return 0;
    for (const std::string& name : names) {
        const int slot = SlotOfName(name);
        CStoredNote note;
        if (slot >= 0 && Read(slot, &note))
            out->push_back(note);
    }
    return 1;
}

int CNoteStore::Delete(int slot) {
    if (slot < 0 || slot >= kSlots)
        return 0;
    const std::string name = std::to_string(slot);
    std::lock_guard<std::mutex> lock(g_noteLock);
    return RegDeleteValue(HKEY_LOCAL_MACHINE, kKey, name.c_str());
}

bool CNoteStore::SameNote(const CStoredNote& a, const CStoredNote& b) {
    return a.slot == b.slot && a.sender == b.sender && a.arrivalTime == b.arrivalTime && a.text == b.text;
}

int CNoteStore::DeleteShown(const CStoredNote& shown) {
    if (shown.slot < 0 || shown.slot >= kSlots)
        return 0;
    // Under the lock, so no note can take the slot between the look and the delete.
    std::lock_guard<std::mutex> lock(g_noteLock);
    CStoredNote now;
    if (!Read(shown.slot, &now) || !SameNote(now, shown))
        return 0;
    const std::string name = std::to_string(shown.slot);
    return RegDeleteValue(HKEY_LOCAL_MACHINE, kKey, name.c_str());
}

int CNoteStore::DeleteAllShown(const std::vector<CStoredNote>& shown) {
    std::lock_guard<std::mutex> lock(g_noteLock);
    return DeleteValues([&shown](const std::string& name) {
        // A value that gives no note goes; a note goes only if it was shown.
        const int slot = SlotOfName(name);
        CStoredNote now;
        if (slot < 0 || !Read(slot, &now))
            return true;
        for (const CStoredNote& note : shown)
            if (SameNote(note, now))
                return true;
        return false;
    });
}

int CNoteStore::DeleteAll() {
    std::lock_guard<std::mutex> lock(g_noteLock);
    return DeleteValues([](const std::string&) { return true; });
}

} // namespace velodar
