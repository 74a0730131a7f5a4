#pragma once
// The notes other users sent, kept in the registry under
// HKEY_LOCAL_MACHINE "Software\velodar\app\msg": one REG_SZ value per note,
// named by its slot number in decimal (0..199), holding four fields joined
// by "|": sender ID, arrival time (decimal seconds since 1970), read flag
// ("0" new, "1" read) and the text. The list session adds notes as they
// arrive; the notes box reads them back, marks them read and deletes them.
//
// The layout stays readable because the sender can hold no "|" (such a note
// is refused) and the text, the last field, is taken whole: a value is split
// at its first three "|" only, so a text holding "|" reads back as it was.
//
// Threads: any. Adding and rewriting are serialised inside the process, so
// two notes never take the same slot. Every call blocks on the registry
// file for a moment.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

struct CStoredNote {
    int slot = -1;
    std::string sender;        // UTF-8
    std::int64_t arrivalTime = 0;
    int readFlag = 0;          // 0 new, otherwise read
    std::string text;          // UTF-8
};

class CNoteStore {
public:
    static constexpr const char* kKey = "Software\\velodar\\app\\msg";
    static constexpr int kSlots = 200;
    // Limits in CP949 bytes, as the wire counts them.
    static constexpr int kMaxSenderBytes = 20;
    static constexpr int kMaxTextBytes = 200;

    // "sender|time|flag|text".
    static std::string Format(const CStoredNote& note);
    // Splits at the first three "|"; the time and flag are read as leading
    // decimal numbers. False when there are fewer than three "|". The slot
    // is left as it was.
    static bool Parse(const std::string& data, CStoredNote* out);

    // Stores a new unread note in the lowest free slot and returns the slot.
    // -1 and nothing stored when the sender holds "|", the sender or text has
    // no CP949 form or is longer than its limit, every slot is taken, or the
    // registry failed.
    static int Add(const std::string& sender, std::int64_t arrivalTime, const std::string& text);

    // 1 and *out filled (slot included), or 0 when the slot holds no note
    // that parses.
    static int Read(int slot, CStoredNote* out);
    // Writes the note into its slot again (the notes box marks a note read
    // this way). 0 when the slot is out of range, the sender is refused as
    // in Add, or the registry failed.
    static int Write(const CStoredNote& note);
    // Every stored note in the order the values were created; values whose
    // name is no slot number or whose data does not parse are left out.
    // 0 when the key cannot be read (*out then empty).
    static int LoadAll(std::vector<CStoredNote>* out);

    // Deletes the note of one slot. 1 when its value was there and is gone;
    // 0 when the slot is out of range, holds nothing, or the registry failed.
    static int Delete(int slot);
    // Deletes every value under the notes key, also those that are no note
    // (a damaged value, a name that is no slot number): the notes box's
    // "delete all" leaves nothing behind that could hold a slot. 1 when the
    // key holds no value afterwards; 0 when the key cannot be read or a value
    // could not be deleted (the others are gone all the same).
    static int DeleteAll();

    // The notes box's deletes, safe to run again after a held file: each
    // deletes only what the box showed. A note counts as shown while its
    // slot holds the same sender, arrival time and text (the read flag may
    // have changed), so a note that went and a new one that took its slot
    // meanwhile is never deleted in its place.
    // 1 when the shown note was there and is gone; 0 otherwise.
    static int DeleteShown(const CStoredNote& shown);
    // Every value under the key, those that are no note included, but notes
    // that are not among `shown`: they came after the box read the list, and
    // nobody has seen them yet. 1 when all went that should; 0 when the key
    // cannot be read or a value could not be deleted.
    static int DeleteAllShown(const std::vector<CStoredNote>& shown);
    // Whether two notes are the same note (the read flag aside).
    static bool SameNote(const CStoredNote& a, const CStoredNote& b);
};

} // namespace velodar
