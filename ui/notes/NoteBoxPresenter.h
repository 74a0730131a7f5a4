#pragma once
// The rules of the notes box, without a widget: the rows it shows over the
// stored notes, what delete, delete-all and opening a note do to the store,
// and the two check boxes it writes into the settings.
//
// Every row carries the slot it came from, so a value that no longer parses
// (no row) never shifts the rows below it onto the wrong note.
//
// Each read and write of the store is a step of the runner it is given
// (IDatabaseSteps): when another process holds "registry.db" the step waits
// off the window thread and the box shows itself busy (onBusyChanged); a
// step that outlasted its bound is said (onHeld), and the rows are then
// marked unread (Unread()), never emptied as if there were no notes. Steps
// may run again after a held file: each deletes only the notes the box
// showed, and marks read only a note that is still the shown one.
//
// Window thread. The steps' ends reach the presenter only while it lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/session/NoteStore.h"
#include "ui/settings/DatabaseSteps.h"
#include "ui/settings/HeldFileSteps.h"

namespace velodar {

struct CNoteRow {
    int slot = -1;
    std::string sender;
    std::string time; // local "MM/DD hh:mm"
    std::string text; // line breaks shown as blanks
    bool read = false;
};

// "쪽지 수신 거부" (RecvMessage is 0) and "쪽지 수신시 알림" (PopupMsg is 1).
struct CNoteBoxChecks {
    bool refuseNotes = false;
    bool notifyOnArrival = false;
};

class CNoteBoxPresenter {
public:
    CNoteBoxPresenter();
    ~CNoteBoxPresenter();
    CNoteBoxPresenter(const CNoteBoxPresenter&) = delete;
    CNoteBoxPresenter& operator=(const CNoteBoxPresenter&) = delete;

    // Where the store's reads and writes run; the caller's thread waits
    // when none is set. The bound is the registry's wait (tests shorten it).
    void SetSteps(IDatabaseSteps& steps);
    void SetStepBoundMs(int ms) { m_boundMs = ms; }

    // true when the first step of the list went to wait for the held file,
    // false when the last one's end came (before that end runs).
    std::function<void(bool busy)> onBusyChanged;
    // The rows came from the store (or were marked unread).
    std::function<void()> onRowsChanged;
    // A step outlasted its bound: the program's words for it.
    std::function<void(const std::string& text)> onHeld;

    // Rebuilds the rows from the store; no rows when the key cannot be read.
    // While one reload waits, more reloads asked for become one after it.
    void Load();
    const std::vector<CNoteRow>& Rows() const { return m_rows; }
    // The slot of a row, -1 when the row is not there.
    int SlotOf(int row) const;
    // Steps of the list wait for the held file.
    bool Busy() const { return m_busy->Waiting(); }
    // The last read of the list outlasted its bound: the rows (none, or
    // those of an earlier read) are not what the store holds.
    bool Unread() const { return m_unread; }

    // Deletes the notes of these rows (rows out of range are passed over),
    // then reloads.
    void DeleteRows(const std::vector<int>& rows);
    // Deletes every value of the store, also those that gave no row, but
    // notes that came after the rows were read; reloads.
    void DeleteAll();

    // A double click on a row: `show` gets the note to show once it was
    // read. A row beyond the rows or a note that can no longer be read
    // reloads the list instead.
    void OpenRow(int row, std::function<void(const CStoredNote& note)> show);
    // After the shown note was closed: marks it read when its slot still
    // holds that very note, then reloads.
    void MarkRead(const CStoredNote& note);

    static CNoteBoxChecks ChecksFromSettings();
    // Into the process-wide copies at once, and into the settings through
    // `steps`; `notSaved` runs when the registry stayed held past the bound
    // (the copies keep the choice for this run). The steps outlive the box:
    // the box calls this as it closes.
    static void StoreChecks(const CNoteBoxChecks& checks,
                            IDatabaseSteps& steps = CWaitingDatabaseSteps::Shared(),
                            std::function<void()> notSaved = {}, int boundMs = kRegistryStepBoundMs);

    static std::string TimeText(std::int64_t arrivalTime);
    static std::string ListText(const std::string& text);

private:
    struct CListRead {
        std::vector<CStoredNote> notes;
        bool read = false;
    };
    // Runs a step of the list; `ended` gets whether it met no held file
    // past the bound, and runs only while this presenter lives.
    void Run(std::function<void()> step, std::function<void(bool ok)> ended);
    // A step's read of the list came: the rows; or the step was held past
    // the bound: said, and a plain read (change false) marks the rows unread.
    void Apply(bool ok, const CListRead& read, bool change);

    // The list's steps, through the runner set; what it delivers after this
    // presenter went is dropped.
    std::unique_ptr<CBusySteps> m_busy;
    int m_boundMs = kRegistryStepBoundMs;
    std::vector<CNoteRow> m_rows;
    std::vector<CStoredNote> m_notes; // the note of each row, as read
    bool m_unread = false;
    bool m_loadQueued = false;  // a plain reload is on its way
    bool m_loadAgain = false;   // and another was asked for meanwhile
};

} // namespace velodar
