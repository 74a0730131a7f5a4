#pragma once
// The list of the history dialog: the user IDs of the servers browsed
// lately, newest first, as the browse session stores them (see
// engine/browse/BrowseHistory.h). A value that is missing, not a whole
// number of 20-byte entries, empty or longer than 30 entries shows an empty
// list; an entry that is empty or not CP949 is left out; an ID of a full 20
// bytes has no terminator and shows whole.
//
// Window thread; each call blocks on the registry file for a moment.

#include <QString>
#include <QStringList>

namespace velodar {

class CHistoryPresenter {
public:
    // Reads the stored list again.
    void Load();
    // Deletes the stored list and reads it again (empty afterwards). False
    // when the registry could not be written (the list is read anyway).
    bool Clear();

    // UTF-8 for display, in stored order.
    const QStringList& UserIds() const { return m_userIds; }

private:
    QStringList m_userIds;
};

} // namespace velodar
