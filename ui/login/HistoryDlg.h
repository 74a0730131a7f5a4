#pragma once
// The history dialog: the IDs of the servers browsed lately. "연결" or a
// double-click ends it with Accepted and the selected ID (empty when none
// is selected); "초기화" empties the stored history; "닫기" ends it with
// Rejected. The caller browses SelectedUserId() after Accepted.
//
// Window thread only.

#include "ui/login/HistoryPresenter.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velodar {

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    // Item data role of the ID an item stands for.
    static constexpr int kUserIdRole = Qt::UserRole;

    explicit CHistoryDlg(QWidget* parent = nullptr);
    ~CHistoryDlg() override;

    QString SelectedUserId() const { return m_selectedUserId; }

    QListWidget* List() const { return m_list; }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* CloseButton() const { return m_close; }

private:
    void Reload();
    void OnConnect();
    void OnClear();

    CHistoryPresenter m_presenter;
    QString m_selectedUserId;
    QListWidget* m_list = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace velodar
