/*
 * Turns the stored notes into rows and runs each read and write of the note store as a step of a
 * CBusySteps wrapper over the given runner. A list step ends in Apply, which either rebuilds
 * m_rows and m_notes together or, when the file stayed held, keeps the rows, marks a plain read
 * unread and passes the held text to onHeld. Load merges repeated reloads with two flags. Deletes
 * and marks capture the notes shown before the step, so a step that runs again touches only those.
 * The check boxes reach the process-wide copies at once and the database through a step.
 */
#include "ui/notes/NoteBoxPresenter.h"

#include <cstdio>
#include <ctime>

#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {

// Gives m_busy a runner from the start, since Busy() and Run dereference it before any SetSteps.
CNoteBoxPresenter::CNoteBoxPresenter() { SetSteps(CWaitingDatabaseSteps::Shared()); }
CNoteBoxPresenter::~CNoteBoxPresenter() = default;

void CNoteBoxPresenter::SetSteps(IDatabaseSteps& steps) {
    // The busy callback captures this; m_busy is owned by the presenter, so it cannot outlive it.
    m_busy = std::make_unique<CBusySteps>(steps, [this](bool busy) {
        if (onBusyChanged)
            onBusyChanged(busy);
    });
}

void CNoteBoxPresenter::Run(std::function<void()> step, std::function<void(bool ok)> ended) {
    m_busy->Run(std::move(step), m_boundMs, std::move(ended));
}

void CNoteBoxPresenter::Apply(bool ok, const CListRead& read, bool change) {
    if (!ok) {
        // A read that never came leaves the list unread, never empty as if
        // there were no notes. A delete or mark that never came leaves the
        // rows (a row whose note did go only reloads when opened, and a
        // delete of it deletes nothing).
        if (!change)
            m_unread = true;
        if (onRowsChanged)
            onRowsChanged();
        if (onHeld)
            onHeld(change ? kNotesHeldChangeText : kNotesHeldReadText);
        return;
    }
    // Any step that met no held file clears the unread mark, a delete or a mark as well as a plain
    // read.
    m_unread = false;
    m_rows.clear();
    m_notes.clear();
    // A store that could not be listed (read false) leaves no rows rather than keeping old ones.
    if (read.read) {
        m_notes = read.notes;
        for (const CStoredNote& note : read.notes)
            m_rows.push_back(
                {note.slot, note.sender, TimeText(note.arrivalTime), ListText(note.text), note.readFlag != 0});
    }
    if (onRowsChanged)
        onRowsChanged();
}

void CNoteBoxPresenter::Load() {
    // Example: three Load calls while one read waits start no new step; the second and third only
    // set m_loadAgain, and one more Load runs after the first ends.
    if (m_loadQueued) {
        m_loadAgain = true;
        return;
    }
    m_loadQueued = true;
    auto read = std::make_shared<CListRead>();
    Run([read] { read->read = CNoteStore::LoadAll(&read->notes) != 0; },
        [this, read](bool ok) {
            m_loadQueued = false;
            // A held read does not rerun at once, so a held file cannot start one long wait after
            // another.
            const bool again = m_loadAgain && ok;
            m_loadAgain = false;
            Apply(ok, *read, false);
            if (again)
                Load();
        });
}

int CNoteBoxPresenter::SlotOf(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return -1;
    return m_rows[static_cast<size_t>(row)].slot;
}

void CNoteBoxPresenter::DeleteRows(const std::vector<int>& rows) {
    // The notes first: the rows are the ones the user saw, not the reloaded ones.
    std::vector<CStoredNote> shown;
    // m_notes is parallel to m_rows, so a row that SlotOf accepts is also a valid index into
    // m_notes.
    for (int row : rows)
        if (SlotOf(row) >= 0)
            shown.push_back(m_notes[static_cast<size_t>(row)]);
    auto read = std::make_shared<CListRead>();
    Run(
        [shown, read] {
            for (const CStoredNote& note : shown)
                CNoteStore::DeleteShown(note);
            read->read = CNoteStore::LoadAll(&read->notes) != 0;
        },
        [this, read](bool ok) { Apply(ok, *read, true); });
}

void CNoteBoxPresenter::DeleteAll() {
    // A copy of the shown notes, so a note stored after the last read survives the delete.
    const std::vector<CStoredNote> shown = m_notes;
    auto read = std::make_shared<CListRead>();
    Run(
        [shown, read] {
            CNoteStore::DeleteAllShown(shown);
            read->read = CNoteStore::LoadAll(&read->notes) != 0;
        },
        [this, read](bool ok) { Apply(ok, *read, true); });
}

void CNoteBoxPresenter::OpenRow(int row, std::function<void(const CStoredNote& note)> show) {
    const int slot = SlotOf(row);
    if (slot < 0) {
        // A negative row is ignored; a row past the end reloads, as the list may be stale.
        if (row >= 0)
            Load();
        return;
    }
    auto note = std::make_shared<CStoredNote>();
    auto found = std::make_shared<bool>(false);
    Run([slot, note, found] { *found = CNoteStore::Read(slot, note.get()) != 0; },
        [this, note, found, show = std::move(show)](bool ok) {
            if (!ok) {
                if (onHeld)
                    onHeld(kNotesHeldReadText);
                return;
            }
            // The slot no longer holds a note: the rows are stale, so the list reloads instead of
            // showing anything.
            if (!*found) {
                Load();
                return;
            }
            if (show)
                show(*note);
        });
}

void CNoteBoxPresenter::MarkRead(const CStoredNote& note) {
    auto read = std::make_shared<CListRead>();
    Run(
        [note, read] {
            CStoredNote now;
            // A note deleted or replaced meanwhile is left alone: rewriting it
            // would bring a deleted note back or overwrite a newer one. Run
            // again, the step finds the note read and writes nothing.
            if (CNoteStore::Read(note.slot, &now) && CNoteStore::SameNote(now, note) && now.readFlag == 0) {
                now.readFlag = 1;
                CNoteStore::Write(now);
            }
            read->read = CNoteStore::LoadAll(&read->notes) != 0;
        },
        [this, read](bool ok) { Apply(ok, *read, true); });
}

CNoteBoxChecks CNoteBoxPresenter::ChecksFromSettings() {
    return {g_nRecvMessage.load() != 1, g_nPopupMsg.load() == 1};
}

void CNoteBoxPresenter::StoreChecks(const CNoteBoxChecks& checks, IDatabaseSteps& steps,
                                    std::function<void()> notSaved, int boundMs) {
    // The stored value is the inverse of the box: refusing notes stores 0, accepting them stores
    // 1.
    const int recv = checks.refuseNotes ? 0 : 1;
    const int popup = checks.notifyOnArrival ? 1 : 0;
    // The arrivals of this run follow the choice at once, whatever the file.
    g_nRecvMessage = recv;
    g_nPopupMsg = popup;
    steps.Run(
        [recv, popup] {
            g_AppDatabase.SetRecvMessage(static_cast<uint32_t>(recv));
            g_AppDatabase.SetPopupMsg(static_cast<uint32_t>(popup));
        },
        boundMs, [notSaved = std::move(notSaved)](bool ok) {
            if (!ok && notSaved)
                notSaved();
        });
}

// Example: a time that falls on March 7, 09:05 local reads "03/07 09:05"; a time localtime_r
// cannot convert gives an empty text.
std::string CNoteBoxPresenter::TimeText(std::int64_t arrivalTime) {
    const std::time_t t = static_cast<std::time_t>(arrivalTime);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min);
    return text;
}

std::string CNoteBoxPresenter::ListText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the pair "\r\n" becomes one blank, so "a\r\nb" reads "a b"; a lone '\r' or '\n' is
        // copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace velodar
