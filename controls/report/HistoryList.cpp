/*
 * Holds a text history in memory and mirrors it into profile entries named prefix plus index.
 * LoadHistory fixes the section, prefix and clear-item flag and reads the entries. AddString moves
 * a text to the top, and CutToMaximum trims the tail. SaveHistory writes the list back and blanks
 * the entries after it. OnSelChange turns a choice of the clear item into ClearHistory.
 */
#include "controls/report/HistoryList.h"

namespace velodar {

const QString CHistoryList::kClearItemText = QStringLiteral("[목록삭제]");

CHistoryList::CHistoryList(CProfileFile profile) : m_profile(std::move(profile)) {}

void CHistoryList::LoadHistory(bool clearItem, const QString& section, const QString& keyPrefix, bool saveCurrent,
                               const QString& currentKey) {
    if (section.isEmpty() || keyPrefix.isNull())
        return;
    m_clearItem = clearItem;
    m_section = section;
    m_prefix = keyPrefix;
    m_saveCurrent = saveCurrent;
    // Stored as empty rather than null, so ClearHistory's test on it falls through to the prefix.
    m_currentKey = currentKey.isNull() ? QString(QLatin1String("")) : currentKey;

    // Reads at most m_max entries and stops at the first missing or empty one.
    for (int i = 0; i < m_max; ++i) {
        QString value;
        if (!m_profile.GetString(m_section, EntryName(i), &value) || value.isEmpty())
            break;
        m_items.append(value);
    }
    if (m_clearItem)
        m_items.append(kClearItemText);
}

int CHistoryList::AddString(const QString& text) {
    if (!HasKeys()) {
        m_items.append(text);
        return static_cast<int>(m_items.size()) - 1;
    }
    const QString t = text.trimmed();
    m_items.insert(0, t);
    // The scan starts at 1, past the inserted text: [Foo, bar] plus " BAR " becomes [BAR, Foo,
    // bar], then [BAR, Foo].
    for (int i = 1; i < m_items.size(); ++i) {
        if (m_items[i].compare(t, Qt::CaseInsensitive) == 0) {
            m_items.removeAt(i);
            break;
        }
    }
    CutToMaximum();
    m_current = 0;
    return 0;
}

void CHistoryList::CutToMaximum() {
    // The clear item sits beyond the maximum, and removing at m_max drops the oldest entries: with
    // m_max 3, [a, b, c, d, CLEAR] becomes [a, b, c, CLEAR].
    const int keep = m_clearItem ? m_max + 1 : m_max;
    while (m_items.size() > keep && m_max >= 0 && m_max < m_items.size())
        m_items.removeAt(m_max);
    if (m_current >= m_items.size())
        m_current = -1;
}

void CHistoryList::AddCurrentText(const QString& editText, bool onlyIfNotEmpty) {
    if (onlyIfNotEmpty && editText.isEmpty())
        return;
    AddString(editText);
}

void CHistoryList::SaveHistory(bool addCurrentText, const QString& editText) {
    if (m_section.isEmpty())
        return;
    if (addCurrentText) {
        const QString t = editText.trimmed();
        if (!t.isEmpty())
            AddString(t);
    }
    // m_max + 1 leaves room for the clear item, which is skipped rather than written.
    const int n = std::min(static_cast<int>(m_items.size()), m_max + 1);
    for (int i = 0; i < n; ++i) {
        if (m_clearItem && m_items[i] == kClearItemText)
            continue;
        m_profile.WriteString(m_section, EntryName(i), m_items[i]);
    }
    DeleteEntriesFrom(n);
}

void CHistoryList::DeleteEntriesFrom(int first) {
    for (int i = first; i < kMaxEntryScan; ++i) {
        QString value;
        if (!m_profile.GetString(m_section, EntryName(i), &value) || value.isEmpty())
            break;
        m_profile.WriteString(m_section, EntryName(i), QString());
    }
}

void CHistoryList::SetMaxHistoryItems(int n) {
    if (m_max < 1)
        return;
    m_max = n;
    CutToMaximum();
}

void CHistoryList::ClearHistory(bool deleteEntries) {
    m_items.clear();
    m_current = -1;
    if (!deleteEntries || m_section.isEmpty())
        return;
    DeleteEntriesFrom(0);
    // The current-item key is currentKey if given, else the prefix, else "Last".
    QString current = !m_currentKey.isEmpty() ? m_currentKey
                      : !m_prefix.isEmpty()   ? m_prefix
                                              : QStringLiteral("Last");
    m_profile.WriteString(m_section, current, QString());
}

bool CHistoryList::OnSelChange(int index) {
    // The index is recorded even when it is out of range or is not the clear item.
    m_current = index;
    if (!m_clearItem || index < 0 || index >= m_items.size() || m_items[index] != kClearItemText)
        return false;
    ClearHistory(true);
    AddString(kClearItemText);
    return true;
}

} // namespace velodar
