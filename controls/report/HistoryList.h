#pragma once
// The rules of a text history kept in the profile: newest first, no two
// entries equal without regard to letter case, at most a maximum count, and
// optionally a last item "[목록삭제]" that asks to delete the history.
// Entries live in a profile section as prefix0, prefix1, ... without gaps.
// Until LoadHistory gives a section and prefix, the list behaves as a plain
// list and saves nothing. Window thread only (the profile I/O blocks briefly).

#include "controls/report/ProfileFile.h"

#include <QString>
#include <QStringList>

namespace velodar {

class CHistoryList {
public:
    static const QString kClearItemText; // "[목록삭제]"
    static constexpr int kMaxEntryScan = 1000; // entry indexes 0..999 are cleaned up

    explicit CHistoryList(CProfileFile profile = CProfileFile());

    CProfileFile& Profile() { return m_profile; }

    // A null section or prefix, or an empty section, loads nothing and stores
    // nothing. A null currentKey is stored as empty.
    void LoadHistory(bool clearItem, const QString& section, const QString& keyPrefix,
                     bool saveCurrent = true, const QString& currentKey = QString());

    // Puts the trimmed text at the top, removes an older copy (letter case
    // ignored) and cuts the list to the maximum; the new item is selected.
    // Without section or prefix the text is appended untouched. Returns the
    // new item's index.
    int AddString(const QString& text);

    // Adds editText unless onlyIfNotEmpty is set and it is empty.
    void AddCurrentText(const QString& editText, bool onlyIfNotEmpty = true);

    // Writes the list as prefix0.. (the clear item is not written) and
    // deletes the stale entries after it. Only with a section.
    void SaveHistory(bool addCurrentText, const QString& editText);

    // Only when the current maximum is at least 1.
    void SetMaxHistoryItems(int n);

    // Empties the list; with deleteEntries (and a section) also deletes the
    // stored entries and the current-item entry.
    void ClearHistory(bool deleteEntries = true);

    // The user chose item index. Returns true when it was the clear item and
    // the history was deleted (the list then holds only the clear item).
    bool OnSelChange(int index);

    const QStringList& Items() const { return m_items; }
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index) { m_current = index; }
    int MaxHistoryItems() const { return m_max; }
    bool HasClearItem() const { return m_clearItem; }
    bool SaveCurrent() const { return m_saveCurrent; }

private:
    bool HasKeys() const { return !m_section.isEmpty() && !m_prefix.isNull(); }
    QString EntryName(int i) const { return m_prefix + QString::number(i); }
    void CutToMaximum();
    void DeleteEntriesFrom(int first);

    CProfileFile m_profile;
    QString m_section;
    QString m_prefix;
    QString m_currentKey;
    bool m_saveCurrent = true;
    int m_max = 10;
    bool m_clearItem = false;
    QStringList m_items;
    int m_current = -1;
};

} // namespace velodar
