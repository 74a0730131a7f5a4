#pragma once
// The history dialog: the IDs of the servers browsed lately. "연결" or a
// double-click ends it with Accepted and the selected ID (empty when none
// is selected); "초기화" empties the stored history; "닫기" ends it with
// Rejected. The caller browses SelectedUserId() after Accepted.
//
// The dialog opens at once. While another process holds "registry.db" its
// read waits off the window thread: the list, "연결" and "초기화" are
// greyed, a line over the list says what it waits for, and "닫기" (the
// close box, Escape) leaves at once. A read that outlasted the registry's
// bound is said in a box and the list stays greyed and says it was not
// read; the next opening reads it again.
//
// Window thread only.

#include "ui/login/HistoryPresenter.h"

#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velodar {

class CHeldFileSteps;

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    // Item data role of the ID an item stands for.
    static constexpr int kUserIdRole = Qt::UserRole;

    // steps: where the reads and the clear run (tests); the dialog's own
    // runner when null. It must outlive the dialog.
    explicit CHistoryDlg(QWidget* parent = nullptr, IDatabaseSteps* steps = nullptr);
    ~CHistoryDlg() override;

    QString SelectedUserId() const { return m_selectedUserId; }

    CHistoryPresenter& Presenter() { return *m_presenter; }
    QListWidget* List() const { return m_list; }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* CloseButton() const { return m_close; }
    // The line over the list while it waits or could not be read.
    QLabel* ListNote() const { return m_listNote; }

private:
    void Reload();
    void UpdateEnabled();
    void OnConnect();
    void OnClear();

    std::unique_ptr<CHistoryPresenter> m_presenter;
    QString m_selectedUserId;
    QListWidget* m_list = nullptr;
    QLabel* m_listNote = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
    // Goes first: its worker ends and no end reaches the presenter.
    std::unique_ptr<CHeldFileSteps> m_ownSteps;
};

} // namespace velodar
