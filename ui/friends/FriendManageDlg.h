#pragma once
// The friend manager "친구 관리": one modal dialog whose two tabs hold the
// friend list and the deny list. An opener chooses the tab and may fill in
// an ID to add; that add dialog opens once the manager shows. Window thread
// only.
//
// The pages' reads and changes of "velodar.dat" go through the manager's
// runner (CHeldFileSteps): while another process holds the file they wait
// off the window thread, one after the other, and the manager answers.
// The manager can be left at any time: a read that waits is dropped; while
// a change the person confirmed waits, 닫기, the close box and Escape ask
// first, so such a change is never dropped unseen (given up, nothing of
// it is stored: each try is one transaction).

#include "ui/friends/UserListPage.h"

#include <QDialog>

#include <memory>
#include <string>

class QTabWidget;

namespace velodar {

class CHeldFileSteps;
class CSkinButton;

class CFriendManageDlg : public QDialog {
    Q_OBJECT
public:
    // tab 0 friends, 1 deny list; presetId non-empty: the add dialog of that
    // tab opens with it. ui: the pages' boxes and entry dialogs (tests); the
    // pages' own when null.
    CFriendManageDlg(IPageHost& host, int tab, const std::string& presetId, QWidget* parent = nullptr,
                     IUserListUi* ui = nullptr);
    ~CFriendManageDlg() override;

    CFriendListPage* Page(int tab) const { return tab == USERLIST_DENY ? m_deny : m_friends; }
    QTabWidget* Tabs() const { return m_tabs; }
    CSkinButton* CloseButton() const { return m_close; }
    // A page's read or change waits for the held file.
    bool Waiting() const;

    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool ChangesWaiting() const;
    // Whether the manager may close now (asked while a change waits).
    bool MayLeave();

    // Made before the pages, which run their steps through it, and
    // destroyed before them (their busy parts must outlive its deliveries).
    std::unique_ptr<CHeldFileSteps> m_steps;
    QTabWidget* m_tabs = nullptr;
    CFriendListPage* m_friends = nullptr;
    CFriendListPage* m_deny = nullptr;
    CSkinButton* m_close = nullptr;
    bool m_presetPosted = false;
    IUserListUi* m_ui = nullptr; // the question's answer in tests
};

} // namespace velodar
