#pragma once
// What one page of the friend manager does, without a widget: its rows from
// a copy of the table, and add, delete, change and connect with the page's
// own texts. The boxes and the small add and change dialogs go through
// IUserListUi so tests answer them.
//
// Window thread. Every change is written to the database at once; each
// database call takes and releases its own lock, so nothing is held across
// a box or a dialog. A database that fails ends the program (the host's
// FatalDatabaseError) with the text of that page and action.

#include "engine/store/AppDatabase.h"
#include "ui/friends/FriendTexts.h"
#include "ui/main/Page.h"

#include <optional>
#include <string>
#include <vector>

namespace velodar {

class IUserListUi {
public:
    virtual ~IUserListUi() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The add dialog with that ID filled in; nullopt when cancelled.
    virtual std::optional<CUserListRow> AskAdd(const std::string& presetId) = 0;
    // The change dialog with the entry's ID and description; nullopt when
    // cancelled.
    virtual std::optional<CUserListRow> AskChange(const CUserListRow& entry) = 0;
};

class CUserListPresenter {
public:
    CUserListPresenter(EUserList list, IPageHost& host, IUserListUi& ui);

    EUserList List() const { return m_list; }
    const CUserListTexts& Texts() const { return UserListTexts(m_list); }

    // The table's rows in the database's order.
    const std::vector<CUserListRow>& Load();
    const std::vector<CUserListRow>& Rows() const { return m_rows; }

    // The add dialog opened by another page's menu, with its ID filled in.
    void AddPreset(const std::string& presetId);
    // The page's own add button.
    void Add();
    // The selected row (nullopt: none is selected).
    void Delete(const std::optional<CUserListRow>& selected);
    void Change(const std::optional<CUserListRow>& selected);
    // Browses the selected user's server.
    void Connect(const std::optional<CUserListRow>& selected);

private:
    // 0 from the database: ends the program. Otherwise *exists tells
    // whether the ID was listed.
    bool AddRow(const CUserListRow& row, const char* fatalText, bool* exists);

    EUserList m_list;
    IPageHost& m_host;
    IUserListUi& m_ui;
    std::vector<CUserListRow> m_rows;
};

} // namespace velodar
