// The stored notes: their layout, slot choice and reading back, against a
// real registry file in a private program folder.

#include "engine/session/NoteStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/registry/RegistryRoutines.h"
#include "support/TempDir.h"

using namespace velodar;

namespace {

// Registry key that holds the notes, one value per slot named by the slot number; the tests also
// read and write it directly to check the stored form and to plant values the store never wrote.
constexpr const char* kKey = "Software\\velodar\\app\\msg";

// Each test gets a fresh temporary folder exported as VELODAR_HOME, and the registry file lives in
// that folder, so no test sees another test's notes.
class NoteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        // Set before any store call so the registry file is made inside the new folder; the final
        // 1 replaces a value left by an earlier test.
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
    }
    void TearDown() override {
        // Unset before the folder is removed, so nothing is left pointing at a deleted path.
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    // Returns a value's bytes exactly as stored, without the note parser, or "<missing>" when the
    // query fails; the tests compare against that word to show that a value is absent.
    static std::string Raw(const std::string& name) {
        char buffer[1100] = {};
        // Goes in as the room in buffer and comes back as the bytes read; one byte is held back so
        // the zeroed buffer stays terminated.
        uint32_t length = sizeof buffer - 1;
        if (!RegQueryData(HKEY_LOCAL_MACHINE, kKey, name.c_str(), buffer, &length))
            return "<missing>";
        return std::string(buffer, length);
    }

    std::unique_ptr<test::TempDir> home;
};

} // namespace

// Only the first three '|' split, so "bob|1700000000|1|a|b||c|" gives sender bob, time 1700000000,
// flag 1 and text "a|b||c|". An empty sender or text is accepted, but fewer than three separators
// fails.
TEST_F(NoteStoreTest, ParseSplitsAtTheFirstThreeSeparatorsOnly) {
    struct {
        const char* data;
        bool ok;
        const char* sender;
        long long time;
        int flag;
        const char* text;
    } cases[] = {
        {"bob|1700000000|0|hello", true, "bob", 1700000000, 0, "hello"},
        {"bob|1700000000|1|a|b||c|", true, "bob", 1700000000, 1, "a|b||c|"},
        {"bob|5|0|", true, "bob", 5, 0, ""},
        {"|5|0|x", true, "", 5, 0, "x"},
        {"bob|5|0", false, "", 0, 0, ""},
        {"bob", false, "", 0, 0, ""},
        {"", false, "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        CStoredNote note;
        // ASSERT rather than EXPECT, so a wrong result stops the run before the fields of an
        // unfilled note are compared.
        ASSERT_EQ(CNoteStore::Parse(c.data, &note), c.ok) << c.data;
        if (!c.ok)
            continue;
        EXPECT_EQ(note.sender, c.sender) << c.data;
        EXPECT_EQ(note.arrivalTime, c.time) << c.data;
        EXPECT_EQ(note.readFlag, c.flag) << c.data;
        EXPECT_EQ(note.text, c.text) << c.data;
    }
}

// Add stores "sender|time|flag|text" with flag 0 under the lowest slot that has no value, and
// returns that slot.
TEST_F(NoteStoreTest, AddStoresTheLayoutInTheLowestFreeSlot) {
    EXPECT_EQ(CNoteStore::Add("bob", 1700000000, "first"), 0);
    EXPECT_EQ(Raw("0"), "bob|1700000000|0|first");
    EXPECT_EQ(CNoteStore::Add("carol", 1700000001, "pipe|inside|text"), 1);
    EXPECT_EQ(Raw("1"), "carol|1700000001|0|pipe|inside|text");

    // A gap left by a deleted note is filled first.
    ASSERT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, kKey, "0"), 1);
    // Slot 0 is free and slot 1 is taken, so the gap at 0 is chosen rather than slot 2.
    EXPECT_EQ(CNoteStore::Add("dave", 3, "third"), 0);

    CStoredNote note;
    ASSERT_EQ(CNoteStore::Read(1, &note), 1);
    EXPECT_EQ(note.slot, 1);
    EXPECT_EQ(note.sender, "carol");
    EXPECT_EQ(note.text, "pipe|inside|text");

    // Marking read keeps the rest of the value as it was.
    note.readFlag = 1;
    // Write rebuilds the whole value from the note's fields under note.slot, so only the flag
    // field differs here.
    ASSERT_EQ(CNoteStore::Write(note), 1);
    EXPECT_EQ(Raw("1"), "carol|1700000001|1|pipe|inside|text");
}

// A refused Add must return -1 and leave the value names exactly as they were. A 100-syllable
// Korean text is 300 UTF-8 bytes and is still stored, so the 200-byte text limit is counted after
// conversion. The sender is limited to 20 bytes and may not hold a '|'.
TEST_F(NoteStoreTest, RefusedNotesLeaveTheStoreUntouched) {
    std::string korean;
    for (int i = 0; i < 100; ++i)
        korean += "가"; // two CP949 bytes each: 200 bytes
    struct {
        const char* name;
        std::string sender;
        std::string text;
        bool stored;
    } cases[] = {
        {"text of 200 bytes", "bob", std::string(200, 'x'), true},
        {"Korean text of 200 CP949 bytes", "bob", korean, true},
        {"text of 201 bytes", "bob", std::string(201, 'x'), false},
        {"Korean text of 202 CP949 bytes", "bob", korean + "가", false},
        {"sender holding a separator", "bo|b", "hello", false},
        {"sender of 21 bytes", std::string(21, 'b'), "hello", false},
        {"sender of 20 bytes", std::string(20, 'b'), "hello", true},
        {"text without a CP949 form", "bob", "\xF0\x9F\x98\x80", false},
        {"sender that is not UTF-8", "b\xFFob", "hello", false},
    };
    for (const auto& c : cases) {
        // Names are taken before and after each Add, so a refusal can be checked against the whole
        // set and not only its count.
        std::vector<std::string> before;
        RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &before);
        const int slot = CNoteStore::Add(c.sender, 10, c.text);
        std::vector<std::string> after;
        RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &after);
        if (c.stored) {
            ASSERT_GE(slot, 0) << c.name;
            CStoredNote note;
            ASSERT_EQ(CNoteStore::Read(slot, &note), 1) << c.name;
            EXPECT_EQ(note.sender, c.sender) << c.name;
            EXPECT_EQ(note.text, c.text) << c.name;
            EXPECT_EQ(after.size(), before.size() + 1) << c.name;
        } else {
            EXPECT_EQ(slot, -1) << c.name;
            EXPECT_EQ(after, before) << c.name;
        }
    }
}

// kSlots is 200 here: Add fills slots 0 to 199 in order, the next Add returns -1, and freeing slot
// 5 makes it the slot that is reused.
TEST_F(NoteStoreTest, TwoHundredSlotsAtMost) {
    for (int i = 0; i < CNoteStore::kSlots; ++i)
        ASSERT_EQ(CNoteStore::Add("bob", i, "n" + std::to_string(i)), i);
    EXPECT_EQ(CNoteStore::Add("bob", 999, "one too many"), -1);
    std::vector<std::string> names;
    RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &names);
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(Raw("199"), "bob|199|0|n199");

    ASSERT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, kKey, "5"), 1);
    EXPECT_EQ(CNoteStore::Add("carol", 1000, "fits again"), 5);
}

// LoadAll returns notes ordered by slot, and only for values named by a plain decimal 0..199 whose
// data parses. "abc", "01" (a second spelling of 1), "200" (past the last slot) and the
// three-field "3" are all left out.
TEST_F(NoteStoreTest, LoadAllSkipsValuesThatAreNoNotes) {
    ASSERT_EQ(CNoteStore::Add("bob", 1, "one"), 0);
    // Foreign values: a name that is no slot number (or aliases one), data
    // with too few fields.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "abc", "eve|1|0|x"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "01", "eve|1|0|x"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "200", "eve|1|0|x"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "3", "eve|1|0"), 1);
    ASSERT_EQ(CNoteStore::Add("carol", 2, "two|with|pipes"), 1);

    std::vector<CStoredNote> notes;
    ASSERT_EQ(CNoteStore::LoadAll(&notes), 1);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].slot, 0);
    EXPECT_EQ(notes[0].text, "one");
    EXPECT_EQ(notes[1].slot, 1);
    EXPECT_EQ(notes[1].text, "two|with|pipes");

    // The unparsable value still holds its slot: a new note does not
    // overwrite it.
    EXPECT_EQ(CNoteStore::Add("dave", 3, "next"), 2);
    // Slot 3 holds a value that does not parse but still counts as taken, so the next free slot
    // after 2 is 4.
    EXPECT_EQ(CNoteStore::Add("dave", 4, "after"), 4);
    EXPECT_EQ(Raw("3"), "eve|1|0");
}

// Write must return 0 for a slot outside 0..199 and for a sender holding '|'; no value is left
// under slot 7, so Read fails there too.
TEST_F(NoteStoreTest, WriteRefusesOutOfRangeSlotsAndSenders) {
    CStoredNote note;
    note.sender = "bob";
    note.text = "t";
    for (int slot : {-1, 200}) {
        note.slot = slot;
        EXPECT_EQ(CNoteStore::Write(note), 0) << slot;
    }
    note.slot = 7;
    note.sender = "b|ob";
    EXPECT_EQ(CNoteStore::Write(note), 0);
    EXPECT_EQ(Raw("7"), "<missing>");
    CStoredNote out;
    EXPECT_EQ(CNoteStore::Read(7, &out), 0);
}

// Delete removes the value of exactly one in-range slot, whether or not it parses, and returns 0
// when that value is already gone.
TEST_F(NoteStoreTest, DeleteRemovesOneSlotOnly) {
    ASSERT_EQ(CNoteStore::Add("bob", 1, "zero"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 2, "one"), 1);
    ASSERT_EQ(CNoteStore::Add("bob", 3, "two"), 2);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "3", "eve|1|0"), 1); // no note: too few fields
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "200", "eve|1|0|x"), 1);

    EXPECT_EQ(CNoteStore::Delete(1), 1);
    EXPECT_EQ(Raw("1"), "<missing>");
    EXPECT_EQ(Raw("0"), "bob|1|0|zero");
    EXPECT_EQ(Raw("2"), "bob|3|0|two");
    EXPECT_EQ(CNoteStore::Delete(1), 0) << "nothing left to delete";
    // A damaged value in a slot goes like any note.
    EXPECT_EQ(CNoteStore::Delete(3), 1);
    EXPECT_EQ(Raw("3"), "<missing>");
    // Out of range: nothing deleted, not even a value of that name.
    EXPECT_EQ(CNoteStore::Delete(-1), 0);
    EXPECT_EQ(CNoteStore::Delete(200), 0);
    // "200" survives because an out-of-range slot number never becomes a value name to delete.
    EXPECT_EQ(Raw("200"), "eve|1|0|x");

    // The freed slot is the next one taken.
    EXPECT_EQ(CNoteStore::Add("carol", 4, "refill"), 1);
}

// DeleteAll must clear every value under the key, including names that are no slot and values that
// LoadAll skips, and it returns 1 even when the key is already empty.
TEST_F(NoteStoreTest, DeleteAllRemovesEveryValueNoteOrNot) {
    ASSERT_EQ(CNoteStore::Add("bob", 1, "one"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 2, "two|with|pipes"), 1);
    // Values that produce no note: too few fields, names that are no slot
    // number, a value too long to be read as a note, binary data.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "2", "eve|1|0"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "abc", "eve|1|0|x"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "01", "eve|1|0|x"), 1);
    // Written through the plain registry call, so the length limits of Add do not apply.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, "3", ("eve|1|0|" + std::string(1500, 'x')).c_str()), 1);
    const char binary[] = {'\0', '\xff', '|', '|', '|'};
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kKey, "4", binary, sizeof binary), 1);
    std::vector<CStoredNote> notes;
    ASSERT_EQ(CNoteStore::LoadAll(&notes), 1);
    ASSERT_EQ(notes.size(), 2u);

    EXPECT_EQ(CNoteStore::DeleteAll(), 1);
    // Filled with "stale" beforehand, so the empty result shows that RegEnumValueNames clears the
    // vector and does not append to it.
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, kKey, &names), 1);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(CNoteStore::LoadAll(&notes), 1);
    EXPECT_TRUE(notes.empty());
    // Every slot is free again, the damaged ones included.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CNoteStore::Add("carol", i, "n"), i);

    // Nothing stored: nothing to do, and no failure.
    ASSERT_EQ(CNoteStore::DeleteAll(), 1);
    EXPECT_EQ(CNoteStore::DeleteAll(), 1);
}

// The registry is closed so the store must open the file again after it is overwritten with 8192
// generated bytes that are no registry file; both deletes must fail and leave those bytes
// unchanged.
TEST_F(NoteStoreTest, DeletingOnABrokenRegistryFileFailsAndKeepsTheFile) {
    std::string garbage;
    for (int i = 0; i < 8192; ++i)
        garbage += static_cast<char>((i * 131 + 7) & 0xff);
    const auto path = home->Path() / CRegistry::kFileName;
    CRegistry::Instance().Close();
    test::WriteFile(path, garbage);
    EXPECT_EQ(CNoteStore::Delete(0), 0);
    EXPECT_EQ(CNoteStore::DeleteAll(), 0);
    EXPECT_EQ(test::ReadFile(path), garbage);
}
