#pragma once
// The list of the history dialog: the user IDs of the servers browsed
// lately, newest first, as the browse session stores them (see
// engine/browse/BrowseHistory.h). A value that is missing, not a whole
// number of 20-byte entries, empty or longer than 30 entries shows an empty
// list; an entry that is empty or not CP949 is left out; an ID of a full 20
// bytes has no terminator and shows whole.
//
// Window thread. The read and the clear of "registry.db" are steps of the
// runner given (IDatabaseSteps): the window's runner tries one at once and,
// while another process holds the file, again off the window thread for at
// most the registry's bound, the window answering meanwhile (Busy()). A
// read that outlasted its bound is said (onHeld) and the list is unread
// (Unread()), never shown as an empty history; a clear that outlasted it
// is said and the list stays as it was.

#include "ui/settings/DatabaseSteps.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace velodar {

class CBusySteps;

class CHistoryPresenter {
public:
    // Without a runner the calling thread runs the steps (and waits for a
    // held file).
    explicit CHistoryPresenter(IDatabaseSteps* steps = nullptr);
    ~CHistoryPresenter();
    CHistoryPresenter(const CHistoryPresenter&) = delete;
    CHistoryPresenter& operator=(const CHistoryPresenter&) = delete;

    // Reads the stored list again; the IDs are UserIds() when it ended (at
    // once unless the file is held).
    void Load();
    // Deletes the stored list and reads it again (empty afterwards).
    void Clear();

    // UTF-8 for display, in stored order.
    const QStringList& UserIds() const { return m_userIds; }
    // A step waits for the held file.
    bool Busy() const;
    // The last read gave up on a file held past the bound.
    bool Unread() const { return m_unread; }
    // The list has been read (by the last read that ended).
    bool Read() const { return m_read; }

    // Busy() changed.
    std::function<void()> onBusyChanged;
    // A read ended: UserIds(), Read() and Unread() may have changed.
    std::function<void()> onRowsChanged;
    // A step outlasted its bound: the words to say.
    std::function<void(const std::string& text)> onHeld;

private:
    std::unique_ptr<CBusySteps> m_busy;
    QStringList m_userIds;
    bool m_unread = false;
    bool m_read = false;
    // Raised by every read run: the end of one that a later read overtook
    // is dropped.
    unsigned m_reads = 0;
};

} // namespace velodar
