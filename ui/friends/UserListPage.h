#pragma once
// One page of the friend manager: the friends or the denied users, with
// add, delete, change and connect. A thin shell over CUserListPresenter;
// window thread only. Enter and Escape do nothing on the page. With a
// runner of database steps, the list and its buttons are disabled (and
// look it) while one of the page's reads or changes waits for a held
// "velodar.dat", and stay so when the read gave up on it (the rows are
// not known); the rows show when a read came.

#include "ui/friends/UserListPresenter.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QTreeWidget;

namespace velodar {

class CBusySteps;
class CSkinButton;
class IDatabaseSteps;

class CFriendListPage : public QWidget, private IUserListUi {
    Q_OBJECT
public:
    enum EButton : int { BUTTON_ADD = 0, BUTTON_DELETE, BUTTON_CHANGE, BUTTON_CONNECT, BUTTONS };

    // ui: where boxes and the entry dialogs go; the page itself when null.
    // runner: the window's runner of database steps, which must outlive
    // the page's use of it and be destroyed before the page; without one
    // the page's steps run (and wait) on the window thread.
    CFriendListPage(EUserList list, IPageHost& host, IUserListUi* ui = nullptr, QWidget* parent = nullptr,
                    IDatabaseSteps* runner = nullptr);
    ~CFriendListPage() override;

    CUserListPresenter& Presenter() { return m_presenter; }
    QTreeWidget* List() const { return m_list; }
    CSkinButton* Button(int which) const { return which >= 0 && which < BUTTONS ? m_buttons[which] : nullptr; }

    void Reload();
    // The selected row's entry, from its item data.
    std::optional<CUserListRow> Selected() const;
    void SelectRow(int row);

    // The preset add, run once the dialog shows.
    void SetPreset(const std::string& presetId) { m_preset = presetId; }
    bool HasPreset() const { return m_preset.has_value(); }
    void RunPreset();

    // A read or change of the page waits for the held file.
    bool Busy() const;
    // The page's width at which an ID and a description as long as they
    // may be (20 and 50 bytes, Latin or Hangul) show whole.
    int WholeValuesWidth() const;

signals:
    // The presenter's changes waiting may have changed.
    void ChangesWaitingChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<CUserListRow> AskAdd(const CUserListRow& preset) override;
    std::optional<CUserListRow> AskChange(const CUserListRow& entry) override;

    void SetBusy(bool busy);

    std::unique_ptr<CBusySteps> m_busy;
    CUserListPresenter m_presenter;
    QTreeWidget* m_list = nullptr;
    CSkinButton* m_buttons[BUTTONS] = {};
    std::optional<std::string> m_preset;
};

} // namespace velodar
