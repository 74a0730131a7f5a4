#include "controls/report/HistoryComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace velodar {

CHistoryComboBox::CHistoryComboBox(bool /*keepSorted*/, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Entering a text adds nothing by itself: the owner adds and saves.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    connect(this, &QComboBox::activated, this, &CHistoryComboBox::OnActivated);
}

void CHistoryComboBox::SetProfilePath(const QString& path) { m_list.Profile().SetPath(path); }

void CHistoryComboBox::LoadHistory(bool clearItem, const QString& section, const QString& keyPrefix, bool saveCurrent,
                                   const QString& currentKey) {
    m_list.LoadHistory(clearItem, section, keyPrefix, saveCurrent, currentKey);
    Refill(false);
}

int CHistoryComboBox::AddString(const QString& text) {
    m_list.SetCurrentIndex(currentIndex());
    const int before = m_list.CurrentIndex();
    int index = m_list.AddString(text);
    Refill(m_list.CurrentIndex() != before || index == m_list.CurrentIndex());
    return index;
}

void CHistoryComboBox::AddCurrentText(bool onlyIfNotEmpty) {
    const QString text = currentText();
    if (onlyIfNotEmpty && text.isEmpty())
        return;
    AddString(text);
}

void CHistoryComboBox::SaveHistory(bool addCurrentText) {
    m_list.SetCurrentIndex(currentIndex());
    const bool adds = addCurrentText && !currentText().trimmed().isEmpty();
    m_list.SaveHistory(addCurrentText, currentText());
    Refill(adds);
}

void CHistoryComboBox::SetMaxHistoryItems(int n) {
    m_list.SetCurrentIndex(currentIndex());
    m_list.SetMaxHistoryItems(n);
    Refill(false);
}

void CHistoryComboBox::ClearHistory(bool deleteEntries) {
    m_list.ClearHistory(deleteEntries);
    Refill(false);
}

void CHistoryComboBox::OnActivated(int index) {
    if (!m_list.OnSelChange(index))
        return;
    Refill(true);
    // The clear item is now selected in the edit field; remove its text.
    if (lineEdit())
        lineEdit()->clear();
}

// Puts the list's items into the combo box. A newly selected item shows its
// text in the edit field, as a combo box does; otherwise the text the user
// typed stays.
void CHistoryComboBox::Refill(bool showSelected) {
    QSignalBlocker block(this);
    const QString edit = currentText();
    clear();
    addItems(m_list.Items());
    const int sel = m_list.CurrentIndex() < count() ? m_list.CurrentIndex() : -1;
    setCurrentIndex(sel);
    if (!showSelected || sel < 0)
        setEditText(edit);
}

} // namespace velodar
