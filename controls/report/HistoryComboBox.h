#pragma once
// An editable combo box whose list is the history of the texts entered,
// newest first, kept in the program's profile (CHistoryList holds the rules).
// Choosing the last item "[목록삭제]" deletes the history. Window thread only.

#include "controls/report/HistoryList.h"

#include <QComboBox>

namespace velodar {

class CHistoryComboBox : public QComboBox {
    Q_OBJECT
public:
    // keepSorted is accepted for the callers' sake: a Qt combo box never
    // sorts by itself, so the history's own order always stands.
    explicit CHistoryComboBox(bool keepSorted = false, QWidget* parent = nullptr);

    // The profile file; by default "velodar.ini" in the program folder.
    void SetProfilePath(const QString& path);

    void LoadHistory(bool clearItem, const QString& section, const QString& keyPrefix, bool saveCurrent = true,
                     const QString& currentKey = QString());
    int AddString(const QString& text);
    void AddCurrentText(bool onlyIfNotEmpty = true);
    void SaveHistory(bool addCurrentText = true);
    void SetMaxHistoryItems(int n);
    void ClearHistory(bool deleteEntries = true);

    const CHistoryList& History() const { return m_list; }

private:
    void OnActivated(int index);
    void Refill(bool showSelected);

    CHistoryList m_list;
};

} // namespace velodar
