#pragma once
// The rules of the notes box, without a widget: the rows it shows over the
// stored notes, what delete, delete-all and opening a note do to the store,
// and the two check boxes it writes into the settings.
//
// Every row carries the slot it came from, so a value that no longer parses
// (no row) never shifts the rows below it onto the wrong note.
//
// Window thread; each call reads or writes the registry file for a moment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/session/NoteStore.h"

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
    // Rebuilds the rows from the store; no rows when it cannot be read.
    void Load();
    const std::vector<CNoteRow>& Rows() const { return m_rows; }
    // The slot of a row, -1 when the row is not there.
    int SlotOf(int row) const;

    // Deletes the notes of these rows (rows out of range are passed over),
    // then reloads.
    void DeleteRows(const std::vector<int>& rows);
    // Deletes every value of the store, also those that gave no row; reloads.
    void DeleteAll();

    // A double click on a row: the note to show, or nullopt. A row beyond
    // the rows or a note that can no longer be read reloads the list.
    std::optional<CStoredNote> OpenRow(int row);
    // After the shown note was closed: marks it read when its slot still
    // holds that very note, then reloads.
    void MarkRead(const CStoredNote& note);

    static CNoteBoxChecks ChecksFromSettings();
    // Into the settings and their process-wide copies.
    static void StoreChecks(const CNoteBoxChecks& checks);

    static std::string TimeText(std::int64_t arrivalTime);
    static std::string ListText(const std::string& text);

private:
    std::vector<CNoteRow> m_rows;
};

} // namespace velodar
