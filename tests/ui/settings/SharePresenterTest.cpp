// The shared folders and rights against the real application database: a
// new folder's default row, refused duplicates, a Korean 20-byte name kept
// whole, download granting browse (3, and 7 with upload), the last row kept,
// "[all]" changed to a named user, a rename that empties the rights list,
// and a database failure that is fatal.

#include "ui/settings/ShareFoldersPresenter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "SettingsFixture.h"
#include "platform/text/Cp949.h"

using namespace velodar;

namespace {

class ScriptedShareUi : public IShareUi {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    bool EditFolder(CFolderFields* fields, bool isNew) override {
        folderOpens.push_back({*fields, isNew});
        if (folders.empty())
            return false;
        *fields = folders.front();
        folders.pop_front();
        return true;
    }
    bool EditRights(CRightsFields* fields, bool isNew) override {
        rightsOpens.push_back({*fields, isNew});
        if (rights.empty())
            return false;
        rights.front()(fields);
        rights.pop_front();
        return true;
    }
    void FatalDatabaseError(const std::string& text) override { fatal.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;
    std::deque<CFolderFields> folders;                            // what the folder dialog returns
    std::deque<std::function<void(CRightsFields*)>> rights;       // what the user does in the rights dialog
    std::vector<std::pair<CFolderFields, bool>> folderOpens;
    std::vector<std::pair<CRightsFields, bool>> rightsOpens;
    std::vector<std::string> fatal;
};

class SharePresenterTest : public test::SettingsFixture {
protected:
    ScriptedShareUi ui;
    CShareFoldersPresenter share{ui};
};

} // namespace

TEST_F(SharePresenterTest, ANewFolderShowsItsOneAllUsersRowAndBecomesCurrent) {
    share.Load();
    EXPECT_TRUE(share.Folders().empty());
    EXPECT_TRUE(share.CurrentFolder().empty());
    ui.folders.push_back({"movies", home->Str(), "films"});
    share.AddFolder();
    ASSERT_EQ(ui.folderOpens.size(), 1u);
    EXPECT_TRUE(ui.folderOpens[0].second);
    ASSERT_EQ(share.Folders().size(), 1u);
    EXPECT_EQ(share.Folders()[0].path, home->Str());
    EXPECT_EQ(share.CurrentFolder(), "movies");
    ASSERT_EQ(share.Rights().size(), 1u);
    EXPECT_EQ(share.Rights()[0].userId, kAllUsers);
    EXPECT_EQ(share.Rights()[0].permission, 3);
    EXPECT_EQ(share.Rights()[0].description, "공유폴더");
    EXPECT_EQ(RightsText(share.Rights()[0].permission), "탐색 다운 ---- ---- ");

    // The same name again: the message, nothing written.
    ui.folders.push_back({"MOVIES", home->Str() + "/other", ""});
    share.AddFolder();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kFolderExistsText}));
    std::string path;
    g_AppDatabase.GetShareFolderPath("movies", &path);
    EXPECT_EQ(path, home->Str());
    EXPECT_EQ(g_AppDatabase.ShareFolders()->size(), 1u);
    // Cancel adds nothing.
    share.AddFolder();
    EXPECT_EQ(g_AppDatabase.ShareFolders()->size(), 1u);
}

TEST_F(SharePresenterTest, AKorean20ByteShareNameIsStoredWholeWithItsRights) {
    const std::string name = "가나다라마바사아자차"; // 20 CP949 bytes, 30 UTF-8 bytes
    ASSERT_EQ(Cp949Length(name), 20);
    share.Load();
    ui.folders.push_back({name, home->Str(), "한글 폴더"});
    share.AddFolder();
    ui.rights.push_back([](CRightsFields* f) {
        f->userId = "친구아이디";
        f->description = "친구";
        f->upload = true;
    });
    share.AddPermission(name);
    const auto folders = g_AppDatabase.ShareFolders();
    ASSERT_TRUE(folders && folders->size() == 1u);
    EXPECT_EQ(folders->front().name, name);
    const auto rights = g_AppDatabase.FolderRights(name);
    ASSERT_TRUE(rights && rights->size() == 2u);
    EXPECT_EQ(g_AppDatabase.GetPermission(name, "친구아이디"), 7);
    EXPECT_EQ(g_AppDatabase.GetPermission(name, kAllUsers), 3);
    ASSERT_EQ(share.Rights().size(), 2u);
    EXPECT_EQ(share.Rights()[1].userId, "친구아이디");
    EXPECT_EQ(share.Rights()[1].description, "친구");
}

TEST_F(SharePresenterTest, DownloadWithoutBrowseGrantsBrowseToo) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    share.Load();
    share.OnFolderItemChanged("s");
    // A new row opens with browse and download on; the user turns browse off.
    ui.rights.push_back([](CRightsFields* f) {
        f->userId = "bob";
        f->browse = false;
    });
    share.AddPermission("s");
    EXPECT_TRUE(ui.rightsOpens.back().second);
    EXPECT_EQ(ui.rightsOpens.back().first.folder, "s");
    EXPECT_EQ(ui.messages.back(), kBrowseAddedOnAddText);
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), 3);
    ui.rights.push_back([](CRightsFields* f) {
        f->userId = "carol";
        f->browse = false;
        f->upload = true;
    });
    share.AddPermission("s");
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "carol"), 7);
    // Changing bob to download and upload without browse: 7, the change's text.
    ui.rights.push_back([](CRightsFields* f) {
        EXPECT_EQ(f->userId, "bob");
        EXPECT_TRUE(f->browse && f->download && !f->upload);
        f->browse = false;
        f->upload = true;
    });
    share.ChangePermission("bob");
    EXPECT_FALSE(ui.rightsOpens.back().second);
    EXPECT_EQ(ui.messages.back(), kBrowseAddedOnChangeText);
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), 7);
    // An ID that already has a row.
    ui.rights.push_back([](CRightsFields* f) { f->userId = "BOB"; });
    share.AddPermission("s");
    EXPECT_EQ(ui.messages.back(), kUserExistsText);
    EXPECT_EQ(g_AppDatabase.FolderRights("s")->size(), 3u);
}

TEST_F(SharePresenterTest, TheLastRowStaysAndAllUsersBecomesANamedUser) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    share.Load();
    share.OnFolderItemChanged("s");
    // No selection, then the only row.
    share.RemovePermission("");
    EXPECT_EQ(ui.messages.back(), kSelectUserToRemoveText);
    share.RemovePermission(kAllUsers);
    EXPECT_EQ(ui.messages.back(), kKeepOneRightText);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(g_AppDatabase.FolderRights("s")->size(), 1u);
    // "[all]" changed to a named user: no "[all]" row is left.
    ui.rights.push_back([](CRightsFields* f) { f->userId = "bob"; });
    share.ChangePermission(kAllUsers);
    const auto rows = g_AppDatabase.FolderRights("s");
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().userId, "bob");
    EXPECT_EQ(share.Rights().front().userId, "bob");
    // With two rows one may go, after the question; No keeps it.
    ui.rights.push_back([](CRightsFields* f) { f->userId = "carol"; });
    share.AddPermission("s");
    ui.answer = false;
    share.RemovePermission("carol");
    EXPECT_EQ(ui.questions.back(), kAskRemoveRightText);
    EXPECT_EQ(share.Rights().size(), 2u);
    ui.answer = true;
    share.RemovePermission("carol");
    EXPECT_EQ(share.Rights().size(), 1u);
    share.ChangePermission("");
    EXPECT_EQ(ui.messages.back(), kSelectUserToChangeText);
}

// The rights dialog accepts an empty ID; its row, once selected, is a
// selected row: it can be changed and removed like any other.
TEST_F(SharePresenterTest, ARowWithAnEmptyIdCanBeChangedAndRemoved) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    share.Load();
    share.OnFolderItemChanged("s");
    ui.rights.push_back([](CRightsFields* f) { f->userId.clear(); });
    share.AddPermission("s");
    ASSERT_EQ(share.Rights().size(), 2u);
    EXPECT_EQ(share.Rights()[1].userId, "");
    ui.rights.push_back([](CRightsFields* f) {
        EXPECT_EQ(f->userId, "");
        EXPECT_TRUE(f->browse && f->download);
        f->userId = "dave";
        f->upload = true;
    });
    share.ChangePermission(std::string());
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "dave"), 7);
    ASSERT_EQ(share.Rights().size(), 2u);
    // Back to the empty ID, then removed.
    ui.rights.push_back([](CRightsFields* f) { f->userId.clear(); });
    share.ChangePermission(std::string("dave"));
    ASSERT_EQ(share.Rights().size(), 2u);
    share.RemovePermission(std::string());
    EXPECT_EQ(ui.questions, (std::vector<std::string>{kAskRemoveRightText}));
    ASSERT_EQ(share.Rights().size(), 1u);
    EXPECT_EQ(share.Rights()[0].userId, kAllUsers);
    EXPECT_EQ(g_AppDatabase.FolderRights("s")->size(), 1u);
    for (const std::string& m : ui.messages)
        EXPECT_TRUE(m != kSelectUserToRemoveText && m != kSelectUserToChangeText) << m;
    // No selection at all still asks for one.
    share.RemovePermission(std::nullopt);
    EXPECT_EQ(ui.messages.back(), kSelectUserToRemoveText);
    share.ChangePermission(std::nullopt);
    EXPECT_EQ(ui.messages.back(), kSelectUserToChangeText);
}

TEST_F(SharePresenterTest, ChangingOrDeletingAFolderClearsTheCurrentFolder) {
    share.Load();
    share.DeleteFolder("");
    EXPECT_EQ(ui.messages.back(), kSelectFolderToDeleteText);
    share.ChangeFolder("");
    EXPECT_EQ(ui.messages.back(), kSelectFolderToChangeText);
    share.AddPermission("");
    EXPECT_EQ(ui.messages.back(), kSelectFolderForRightsText);

    ui.folders.push_back({"a", home->Str(), "one"});
    share.AddFolder();
    ASSERT_EQ(share.Rights().size(), 1u);
    // The dialog opens with the row; the rename keeps the rights in the
    // database, and the list is empty until a folder is chosen again.
    ui.folders.push_back({"b", home->Str(), "two"});
    share.ChangeFolder("a");
    EXPECT_FALSE(ui.folderOpens.back().second);
    EXPECT_EQ(ui.folderOpens.back().first.name, "a");
    EXPECT_EQ(ui.folderOpens.back().first.note, "one");
    ASSERT_EQ(share.Folders().size(), 1u);
    EXPECT_EQ(share.Folders()[0].name, "b");
    EXPECT_EQ(share.Folders()[0].description, "two");
    EXPECT_TRUE(share.CurrentFolder().empty());
    EXPECT_TRUE(share.Rights().empty());
    EXPECT_EQ(g_AppDatabase.GetPermission("b", kAllUsers), 3);
    share.OnFolderItemChanged("b");
    EXPECT_EQ(share.Rights().size(), 1u);
    // Delete asks; No keeps the folder.
    ui.answer = false;
    share.DeleteFolder("b");
    EXPECT_EQ(ui.questions.back(), kAskDeleteFolderText);
    EXPECT_EQ(g_AppDatabase.ShareFolders()->size(), 1u);
    ui.answer = true;
    share.DeleteFolder("b");
    EXPECT_TRUE(g_AppDatabase.ShareFolders()->empty());
    EXPECT_TRUE(share.Folders().empty());
    EXPECT_TRUE(share.CurrentFolder().empty());
    EXPECT_TRUE(g_AppDatabase.FolderRights("b")->empty());
}

TEST_F(SharePresenterTest, AFailingDatabaseIsFatalAndNothingMoreIsDone) {
    share.Load();
    g_AppDatabase.Close();
    ui.folders.push_back({"a", home->Str(), ""});
    ui.folders.push_back({"b", home->Str(), ""});
    share.AddFolder();
    EXPECT_EQ(ui.fatal, (std::vector<std::string>{kDatabaseBrokenText}));
    EXPECT_TRUE(share.Folders().empty());
    share.AddFolder();
    EXPECT_EQ(ui.fatal.size(), 1u);
    EXPECT_EQ(ui.folderOpens.size(), 1u);
}
