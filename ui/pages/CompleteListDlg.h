#pragma once
// The log of the transfers the own file server completed, and emptying it.
// The presenter reads copies of the rows; the dialog only shows them.

#include "engine/fileserver/CompleteListDB.h"

#include <QDialog>

#include <vector>

class QTreeWidget;
class QPushButton;

namespace velodar {

class CCompleteListPresenter {
public:
    explicit CCompleteListPresenter(CCompleteListDB& db) : m_db(db) {}
    // Every row in table order (what a failed query read, else nothing).
    const std::vector<CCompleteRecord>& Load();
    // Empties the table. The rows go only when the table was emptied; a
    // failed delete reloads, so it never looks like success.
    const std::vector<CCompleteRecord>& Clear();
    const std::vector<CCompleteRecord>& Rows() const { return m_rows; }

private:
    CCompleteListDB& m_db;
    std::vector<CCompleteRecord> m_rows;
};

class CCompleteListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCompleteListDlg(QWidget* parent = nullptr, CCompleteListDB& db = g_CompleteListDB);

    QTreeWidget* List() const { return m_list; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* CloseButton() const { return m_close; }

    static constexpr const char* kCaption = "전송 완료된 목록";

private:
    void ShowRows();

    CCompleteListPresenter m_presenter;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace velodar
