// Both pages of the friend manager over a real "velodar.dat": adding (from a
// preset and from the page), the page's text for an ID already listed,
// whole Korean IDs and descriptions, delete without a question, change onto
// a listed ID, connect while logged out or for a user not listed, and the
// fatal text of each page and action when the database fails.

#include "ui/friends/UserListPresenter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FriendsTestUi.h"
#include "engine/transfer/TransferFixture.h"
#include "support/qt/RecordingHost.h"

using namespace velodar;

namespace {

class UserListPresenterTest : public test::TransferFixture {
protected:
    void SetUp() override {
        test::TransferFixture::SetUp();
        // Each test starts logged out, so Connect takes the logged-out path unless a test sets
        // g_bLoggedIn itself, as the connect test does halfway through.
        g_bLoggedIn = false;
    }
    // Reduces rows to their IDs so order and membership can be checked as one vector.
    static std::vector<std::string> Ids(const std::vector<CUserListRow>& rows) {
        std::vector<std::string> ids;
        for (const CUserListRow& r : rows)
            ids.push_back(r.userId);
        return ids;
    }
    test::RecordingHost host;
    // Tests that loop over both pages build a fresh pageUi per pass, so messages from the friends
    // pass are not counted again in the deny pass.
    test::ScriptedUserListUi ui;
};

} // namespace

TEST_F(UserListPresenterTest, AddFromAPresetAndFromThePageWithEachPagesTextForAListedId) {
    for (EUserList list : {USERLIST_FRIENDS, USERLIST_DENY}) {
        SCOPED_TRACE(list);
        test::ScriptedUserListUi pageUi;
        // Built without a runner; every result is checked right after the call that made it.
        CUserListPresenter p(list, host, pageUi);
        EXPECT_TRUE(p.Load().empty());
        // Trace: AddPreset("bob") takes {"bob","옆집"} and stores it; the second AddPreset("bob")
        // takes {"bob","again"} and gets the preset's listed text; Add takes {"BOB","case"} and
        // gets the plain listed text; AddPreset("zed") takes nullopt, a cancel; the last Add
        // stores eve.
        pageUi.entries = {CUserListRow{"bob", "옆집"}, CUserListRow{"bob", "again"}, CUserListRow{"BOB", "case"},
                          std::nullopt, CUserListRow{"eve", ""}};
        p.AddPreset("bob");
        EXPECT_EQ(Ids(p.Rows()), (std::vector<std::string>{"bob"}));
        p.AddPreset("bob");
        p.Add(); // IDs compare without regard to case
        ASSERT_EQ(pageUi.messages.size(), 2u);
        EXPECT_EQ(pageUi.messages[0], p.Texts().alreadyListedPreset);
        EXPECT_EQ(pageUi.messages[1], "이미 등록된 아이디입니다.");
        p.AddPreset("zed"); // cancelled
        p.Add();
        // The add dialog opens on every call, with the preset ID or empty for Add, even when the
        // ID turns out to be listed.
        EXPECT_EQ(pageUi.adds, (std::vector<std::string>{"bob", "bob", "", "zed", ""}));
        EXPECT_EQ(Ids(p.Load()), (std::vector<std::string>{"bob", "eve"}));
        // The listed re-adds left bob's first description untouched.
        EXPECT_EQ(p.Rows()[0].description, "옆집");
    }
    // The deny page's preset text is worded unlike its plain listed text, which is why messages[0]
    // is checked through Texts().
    EXPECT_EQ(std::string(UserListTexts(USERLIST_DENY).alreadyListedPreset), "등록된 아이디입니다.");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(UserListPresenterTest, KoreanIdsAndDescriptionsAreKeptWhole) {
    const std::string id = "가나다라마바사아자차";              // 20 CP949 bytes, 30 UTF-8 bytes
    const std::string desc = std::string(10, 'x') + "가나다라마바사아자차카타파하거너더러머버"; // 50 CP949 bytes
    // The size check pins the literal's UTF-8 length, so the stored ID must round-trip all 30
    // bytes.
    ASSERT_EQ(id.size(), 30u);
    for (EUserList list : {USERLIST_FRIENDS, USERLIST_DENY}) {
        CUserListPresenter p(list, host, ui);
        ui.entries = {CUserListRow{id, desc}};
        p.Add();
        ASSERT_EQ(p.Load().size(), 1u);
        EXPECT_EQ(p.Rows()[0].userId, id);
        EXPECT_EQ(p.Rows()[0].description, desc);
    }
}

TEST_F(UserListPresenterTest, DeleteAsksNothingAndSaysWhatIsMissing) {
    for (EUserList list : {USERLIST_FRIENDS, USERLIST_DENY}) {
        SCOPED_TRACE(list);
        test::ScriptedUserListUi pageUi;
        CUserListPresenter p(list, host, pageUi);
        p.Load();
        // On a page with no rows, Delete with no selection shows the empty-list text rather than
        // the selection text.
        p.Delete(std::nullopt);
        pageUi.entries = {CUserListRow{"a", ""}, CUserListRow{"b", ""}};
        p.Add();
        p.Add();
        p.Delete(std::nullopt);
        p.Delete(CUserListRow{"a", ""});
        EXPECT_EQ(Ids(p.Rows()), (std::vector<std::string>{"b"}));
        // The first message is the same on both pages; the second is each page's own
        // deleteNoSelection text.
        EXPECT_EQ(pageUi.messages, (std::vector<std::string>{"리스트가 비어있습니다!", p.Texts().deleteNoSelection}));
        EXPECT_TRUE(pageUi.questions.empty());
    }
}

TEST_F(UserListPresenterTest, ChangeOntoAListedIdChangesOnlyTheOldEntrysDescription) {
    for (EUserList list : {USERLIST_FRIENDS, USERLIST_DENY}) {
        SCOPED_TRACE(list);
        test::ScriptedUserListUi pageUi;
        CUserListPresenter p(list, host, pageUi);
        p.Load();
        p.Change(std::nullopt);
        pageUi.entries = {CUserListRow{"a", "1"}, CUserListRow{"b", "2"}};
        p.Add();
        p.Add();
        p.Change(std::nullopt);
        // An entry with an empty ID counts as no selection and gives the selection text, the third
        // message.
        p.Change(CUserListRow{"", "x"});
        pageUi.entries = {CUserListRow{"b", "new"}};
        // Changing a onto the listed b keeps row a with ID a, gives it b's new description "new",
        // and leaves b's "2" alone.
        p.Change(CUserListRow{"a", "1"});
        ASSERT_EQ(p.Rows().size(), 2u);
        EXPECT_EQ(p.Rows()[0].userId, "a");
        EXPECT_EQ(p.Rows()[0].description, "new");
        EXPECT_EQ(p.Rows()[1].description, "2");
        pageUi.entries = {CUserListRow{"c", "3"}};
        // Onto an unlisted ID the row is renamed in place: b becomes c, still after a.
        p.Change(CUserListRow{"b", "2"});
        EXPECT_EQ(Ids(p.Rows()), (std::vector<std::string>{"a", "c"}));
        // entries is now empty, so the scripted dialog answers nullopt, a cancel.
        p.Change(CUserListRow{"a", "new"}); // cancelled: nothing changes
        EXPECT_EQ(p.Rows()[0].description, "new");
        EXPECT_EQ(pageUi.messages, (std::vector<std::string>{"리스트가 비어있습니다!", "아이디를 선택해 주세요!",
                                                             "아이디를 선택해 주세요!"}));
        // AskChange is given the row as selected, ID and description joined by "|".
        EXPECT_EQ(pageUi.changes, (std::vector<std::string>{"a|1", "b|2", "a|new"}));
    }
}

TEST_F(UserListPresenterTest, ConnectWhileLoggedOutOrForAUserNotListed) {
    CUserListPresenter friends(USERLIST_FRIENDS, host, ui);
    CUserListPresenter deny(USERLIST_DENY, host, ui);
    // With nothing selected, Connect neither logs, asks nor shows a box.
    friends.Connect(std::nullopt);
    EXPECT_TRUE(host.calls.empty());
    ui.answer = true;
    friends.Connect(CUserListRow{"bob", ""});
    deny.Connect(CUserListRow{"bob", ""});
    // Logged out, the friends page logs its text, asks, and on Yes calls login; the deny page only
    // logs its own text, since it has no question.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"log 2 서버를 시작하지 않으면 업로드요청이 불가능합니다.", "login",
                                                    "log 2 서버에 연결하지 않으면 업로드요청이 불가능합니다."}));
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"서버에 접속되어 있지 않습니다. 접속하시겠습니까?"}));

    host.calls.clear();
    g_bLoggedIn = true;
    // Logged in, an ID not listed in the server list logs the not-listed text and shows the box.
    friends.Connect(CUserListRow{"nobody", ""});
    EXPECT_EQ(host.calls, (std::vector<std::string>{std::string("log 2 ") + kServerNotListedLog}));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kConnectNotListedBox}));
    // One probe per open box or question: the question, then the box; true means another thread
    // got the database and server-list locks while each was up.
    EXPECT_EQ(ui.probes, (std::vector<bool>{true, true})) << "a lock was held while a box was open";
}

TEST_F(UserListPresenterTest, AFailedDatabaseEndsTheProgramWithThePagesTextForTheAction) {
    struct Case {
        EUserList list;
        int action; // 0 preset add, 1 add, 2 delete, 3 change
        const char* text;
    };
    const Case cases[] = {
        {USERLIST_FRIENDS, 0, "치맹적인 에러"}, {USERLIST_FRIENDS, 1, "치맹적인"},
        {USERLIST_FRIENDS, 2, "치명적인 에라"}, {USERLIST_FRIENDS, 3, "치명적인 에러"},
        {USERLIST_DENY, 0, "치맹적인 에러"},    {USERLIST_DENY, 1, "치맹적인 에러"},
        {USERLIST_DENY, 2, "치명적인 에러"},    {USERLIST_DENY, 3, "치명적인 에러"},
    };
    // With the database closed every action's first database step fails; each case has its own
    // host so calls holds only that case's fatal text.
    g_AppDatabase.Close();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " " + std::to_string(c.action));
        test::RecordingHost failing;
        test::ScriptedUserListUi pageUi;
        pageUi.entries = {CUserListRow{"bob", "d"}};
        CUserListPresenter p(c.list, failing, pageUi);
        switch (c.action) {
        case 0: p.AddPreset("bob"); break;
        case 1: p.Add(); break;
        case 2: p.Delete(CUserListRow{"bob", "d"}); break;
        default: p.Change(CUserListRow{"bob", "d"}); break;
        }
        // Exactly one fatal call with the page's text for that action, and no box before it.
        EXPECT_EQ(failing.calls, (std::vector<std::string>{std::string("fatal ") + c.text}));
        EXPECT_TRUE(pageUi.messages.empty());
    }
}

// A damaged file is not a busy one: its list read and a change on it are
// the database failure at once (the page's texts), never "held".
TEST_F(UserListPresenterTest, ADamagedFileIsTheDatabaseFailureNotAHeldOne) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "bob", "d"), 1);
    {
        // Another program writes over the file's head.
        std::fstream file((*home / kAppDatabaseFile).string(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        // 4096 bytes of one value overwrite the start of the file, so it exists but cannot be read
        // as a database.
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    for (int action : {0, 1}) {
        SCOPED_TRACE(action);
        test::RecordingHost failing;
        test::ScriptedUserListUi pageUi;
        pageUi.entries = {CUserListRow{"eve", ""}};
        CUserListPresenter p(USERLIST_FRIENDS, failing, pageUi);
        if (action == 0)
            p.Load();
        else
            p.Add();
        // The read fails with the page's fatal read text and the add with its fatal add text, at
        // once and without the held-file message.
        EXPECT_EQ(failing.calls, (std::vector<std::string>{action == 0 ? "fatal 치명적인 에러" : "fatal 치맹적인"}));
        EXPECT_TRUE(pageUi.messages.empty()) << "a damaged file was said to be held";
        // A failed read leaves the page unloaded, the same as a held one.
        EXPECT_FALSE(p.Loaded());
    }
}
