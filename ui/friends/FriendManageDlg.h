#pragma once
// The friend manager "친구 관리": one modal dialog whose two tabs hold the
// friend list and the deny list. An opener chooses the tab and may fill in
// an ID to add; that add dialog opens once the manager shows. Window thread
// only.

#include "ui/friends/UserListPage.h"

#include <QDialog>

#include <string>

class QTabWidget;

namespace velodar {

class CSkinButton;

class CFriendManageDlg : public QDialog {
    Q_OBJECT
public:
    // tab 0 friends, 1 deny list; presetId non-empty: the add dialog of that
    // tab opens with it. ui: the pages' boxes and entry dialogs (tests); the
    // pages' own when null.
    CFriendManageDlg(IPageHost& host, int tab, const std::string& presetId, QWidget* parent = nullptr,
                     IUserListUi* ui = nullptr);

    CFriendListPage* Page(int tab) const { return tab == USERLIST_DENY ? m_deny : m_friends; }
    QTabWidget* Tabs() const { return m_tabs; }
    CSkinButton* CloseButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QTabWidget* m_tabs = nullptr;
    CFriendListPage* m_friends = nullptr;
    CFriendListPage* m_deny = nullptr;
    CSkinButton* m_close = nullptr;
    bool m_presetPosted = false;
};

} // namespace velodar
