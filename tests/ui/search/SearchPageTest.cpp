// The search page offscreen, with a recording host and hand-made answers:
// the columns and their texts, one insertion per batch, the sorts and the
// automatic sort's flips, the searching state, the search button's checks,
// the result list's menu, every rule of the download and browse commands,
// and the extension history kept on closing.

#include "ui/search/SearchPage.h"

#include <numeric>
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QImage>
#include <QMenu>

#include <arpa/inet.h>
#include "controls/report/ColumnRoom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "SearchTestSupport.h"
#include "controls/report/HistoryComboBox.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/report/ShadedProgressCtrl.h"
#include "controls/skin/FlatEdit.h"
#include "controls/skin/SkinButton.h"
#include "engine/badword/BadWordDB.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/store/AppDatabase.h"
#include "support/qt/ColumnRoom.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/qt/PumpEvents.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

using namespace velodar;

namespace {

// Fixture for every test below. It builds the page over a bad-word database written into a
// temporary home. It swaps the global server list for one holding two servers and marks the user
// as logged in. The page's search starter is replaced by a recorder, so a search that passes every
// check shows up in started and never reaches a network.
class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything opens a file, so the page's stored settings and the registry.db held
        // in later tests all live in this temporary directory.
        setenv("VELODAR_HOME", home.Str().c_str(), 1);
        // Two entries with different classes: "bad" under 저작권 and "나쁜" under 음란물. Later tests show
        // that only some classes refuse a download, while both classes mask names.
        ASSERT_TRUE(test::WriteBadWords(home.Str() + "/badword.db", {{"bad", "저작권"}, {"나쁜", "음란물"}}));
        words = std::make_unique<CBadWordDB>(home.Str() + "/badword.db");
        ASSERT_TRUE(words->IsOpen());
        // The previous global is saved here and put back in TearDown, so no test leaks this
        // fixture's list.
        previousList = g_pServerList;
        g_pServerList = &list;
        // Both servers share one address and differ only in port, 4000 against 4001. The explore
        // calls expected below are built from these same numbers.
        AddServer("bob", 0x0100007f, htons(4000));
        AddServer("carol", 0x0100007f, htons(4001));
        // Logged in, so the checks pass by default. Tests that cover the logged-out branches clear
        // this flag, and TearDown clears it as well.
        g_bLoggedIn = true;
        // The page is made only after the list and the login flag are in place.
        page = std::make_unique<CFindFileDlg>(host, &ui);
        page->Presenter().SetBadWords(words.get());
        // Each started search is recorded as "keyword|ext". For example, "abcd" with the extension
        // box unchecked becomes "abcd|". Returning true reports the start as successful.
        page->Presenter().SetSearchStarter([this](const std::string& keyword, const std::string& ext) {
            started.push_back(keyword + "|" + ext);
            return true;
        });
    }
    // The page goes first, while the global still points at this fixture's list. That list is
    // destroyed with the fixture after TearDown.
    void TearDown() override {
        page.reset();
        g_bLoggedIn = false;
        g_pServerList = previousList;
        unsetenv("VELODAR_HOME");
    }

    // r is value-initialised, so the bytes of userId after the copied id stay zero. The id must be
    // shorter than userId.
    void AddServer(const std::string& id, std::uint32_t address, std::uint16_t port) {
        CServerRecord r{};
        std::copy(id.begin(), id.end(), r.userId);
        r.address = address;
        r.tcpPort = port;
        r.shareable = 1;
        // The record is added with the list's own mutex held.
        std::lock_guard lock(list.Mutex());
        list.Add(&r);
    }
    // Delivers one batch of answers stamped as arriving ms after they were sent. The default 30 ms
    // is shown as a ping of 10, as PingTable expects.
    void Arrive(const std::vector<CSearchHit>& hits, int ms = 30) {
        page->OnSearchResults(hits, test::ArrivedAfter(ms));
    }
    // The old selection is cleared first, then each row is selected whole. The order of rows given
    // here does not matter: the download command takes rows in list order.
    void Select(const std::vector<int>& rows) {
        QItemSelectionModel* sel = page->List()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(page->Model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Returns the displayed text, so masked names come back with their stars.
    QString Cell(int row, int column) const { return page->Model().Text(row, column); }
    // Keeps only the recorded host calls that start with "download ". rfind with position 0 is
    // used as a prefix test.
    std::vector<std::string> Downloads() const {
        std::vector<std::string> d;
        for (const std::string& c : host.calls)
            if (c.rfind("download ", 0) == 0)
                d.push_back(c);
        return d;
    }

    // Temporary home directory named by VELODAR_HOME.
    test::TempDir home;
    // Owned by the fixture and handed to the presenter as a raw pointer, so it must outlive the
    // page.
    std::unique_ptr<CBadWordDB> words;
    // Installed as g_pServerList for the length of each test.
    CServerList list;
    CServerList* previousList = nullptr;
    // Records each host call as a text line, such as "download …", "page 4", "log 2 …" or "explore
    // …".
    test::SearchHost host;
    // Records message boxes, questions and copied texts. ui.answer gives the reply to a question.
    test::RecordingSearchUi ui;
    // Held by pointer so that tests can destroy the page early and build another one.
    std::unique_ptr<CFindFileDlg> page;
    std::vector<std::string> started;
};

} // namespace

// The second answer, with size 0 and an extra argument of 1, is the folder case: its type column
// is filled while the file's type column stays empty.
TEST_F(SearchPageTest, AnswersShowTheirColumnsAndKeepTheirIdentityInRoles) {
    Arrive({test::Hit("bob", "my-bad-word.avi", "\\s\\movies", 1234567),
            test::Hit("carol", "나쁜-노래", "\\m", 0, 1)},
           45);
    ASSERT_EQ(page->Model().rowCount(), 2);
    // The three letters of "bad" become three stars. The rest of the name is kept.
    EXPECT_EQ(Cell(0, SEARCH_COL_NAME), QStringLiteral("my-***-word.avi"));
    EXPECT_EQ(Cell(0, SEARCH_COL_TYPE), QString());
    EXPECT_EQ(Cell(0, SEARCH_COL_EXT), QStringLiteral("avi"));
    // Each backslash of the path is displayed as '>'.
    EXPECT_EQ(Cell(0, SEARCH_COL_PATH), QStringLiteral(">s>movies"));
    EXPECT_EQ(Cell(0, SEARCH_COL_SIZE), QStringLiteral("1,234,567"));
    EXPECT_EQ(Cell(0, SEARCH_COL_OWNER), QStringLiteral("bob"));
    // An answer that took 45 ms shows a ping of 25. This is the same 20 ms offset that PingTable
    // shows, where 30 gives 10.
    EXPECT_EQ(Cell(0, SEARCH_COL_PING), QStringLiteral("25"));
    EXPECT_EQ(Cell(1, SEARCH_COL_NAME), QStringLiteral("****-노래")) << "two syllables, four stars";
    EXPECT_EQ(Cell(1, SEARCH_COL_TYPE), QStringLiteral("폴더"));
    // The item roles keep the raw name and path, so commands act on the real file and not on the
    // masked text.
    const QModelIndex first = page->Model().index(0, SEARCH_COL_NAME);
    EXPECT_EQ(first.data(SEARCH_ROLE_NAME).toString(), QStringLiteral("my-bad-word.avi"));
    EXPECT_EQ(first.data(SEARCH_ROLE_PATH).toString(), QStringLiteral("\\s\\movies"));
    EXPECT_EQ(first.data(SEARCH_ROLE_SIZE).toULongLong(), 1234567u);
    EXPECT_EQ(first.data(SEARCH_ROLE_OWNER).toString(), QStringLiteral("bob"));
    // Header titles come straight from the column table.
    for (int c = 0; c < SEARCH_COLUMNS; ++c)
        EXPECT_EQ(page->Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(SearchColumn(c).title));
}

TEST_F(SearchPageTest, PingTable) {
    // 30 ms shows 10, 15 ms shows 0; an answer sent at 59:59.990 that came
    // at 00:00.020 of the next hour is shown with its 30 ms.
    Arrive({test::Hit("bob", "a.avi", "\\s", 1)}, 30);
    // 15 ms is below the offset, and its ping is floored at 0 rather than going negative.
    Arrive({test::Hit("bob", "b.avi", "\\s", 1)}, 15);
    CSearchHit late = test::Hit("bob", "c.avi", "\\s", 1);
    // Only the hour, minute, second and millisecond fields are set, to the last millisecond of an
    // hour. The arrival stamp below is 20 ms into the next hour.
    late.sendTime[4] = 12;
    late.sendTime[5] = 59;
    late.sendTime[6] = 59;
    late.sendTime[7] = 990;
    page->OnSearchResults({late}, {2026, 12, 3, 16, 13, 0, 0, 20});
    CSearchHit back = test::Hit("bob", "d.avi", "\\s", 1);
    back.sendTime[7] = 500; // the clock went back between sending and arriving
    page->OnSearchResults({back}, test::ArrivedAfter(100));
    // Four batches but only three rows: the answer whose send time lies after its arrival is
    // dropped instead of being shown.
    ASSERT_EQ(page->Model().rowCount(), 3);
    EXPECT_EQ(Cell(0, SEARCH_COL_PING), QStringLiteral("10"));
    EXPECT_EQ(Cell(1, SEARCH_COL_PING), QStringLiteral("0"));
    EXPECT_EQ(Cell(2, SEARCH_COL_NAME), QStringLiteral("c.avi"));
    // 30 ms measured across the hour boundary gives the same 10 as row 0.
    EXPECT_EQ(Cell(2, SEARCH_COL_PING), QStringLiteral("10"));
}

TEST_F(SearchPageTest, EachBatchIsOneInsertion) {
    std::vector<std::pair<int, int>> inserted;
    // Records each rowsInserted signal as a pair of first and last rows.
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    Arrive({test::Hit("bob", "a.avi", "\\s", 1), test::Hit("bob", "b.avi", "\\s", 2),
            test::Hit("bob", "c.avi", "\\s", 3)});
    Arrive({test::Hit("carol", "d.avi", "\\s", 4), test::Hit("carol", "e.avi", "\\s", 5)});
    // Each batch is one signal covering all its rows. The second batch is appended after the
    // first, as rows 3 to 4.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 2}, {3, 4}}));
    EXPECT_EQ(page->Model().rowCount(), 5);
}

TEST_F(SearchPageTest, TheAutomaticSortBySizeFlipsEachTime) {
    Arrive({test::Hit("bob", "b.avi", "\\s", 20000), test::Hit("bob", "a.avi", "\\s", 900),
            test::Hit("bob", "c.avi", "\\s", 1000000)});
    Select({0}); // the 20,000 row
    page->OnSearchAutoSort(3); // "크기"
    // The first automatic sort on a column is ascending: 900, 20,000, then 1,000,000. The selected
    // 20,000 row moves from row 0 to row 1.
    EXPECT_EQ(Cell(0, SEARCH_COL_SIZE), QStringLiteral("900"));
    EXPECT_EQ(Cell(1, SEARCH_COL_SIZE), QStringLiteral("20,000"));
    EXPECT_EQ(Cell(2, SEARCH_COL_SIZE), QStringLiteral("1,000,000"));
    // The selection travelled with its row.
    ASSERT_EQ(page->List()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(page->List()->selectionModel()->selectedRows().front().row(), 1);
    // The same choice again flips the direction to descending.
    page->OnSearchAutoSort(3);
    EXPECT_EQ(Cell(0, SEARCH_COL_SIZE), QStringLiteral("1,000,000"));
    EXPECT_EQ(Cell(2, SEARCH_COL_SIZE), QStringLiteral("900"));
    // Another column has its own direction: its first sort is ascending.
    page->SortByColumn(SEARCH_COL_NAME);
    EXPECT_EQ(Cell(0, SEARCH_COL_NAME), QStringLiteral("a.avi"));
    page->OnSearchAutoSort(6); // no such choice
    // An out-of-range choice leaves the current name order untouched.
    EXPECT_EQ(Cell(0, SEARCH_COL_NAME), QStringLiteral("a.avi"));
}

TEST_F(SearchPageTest, TheSearchingStateSwitchesTheButtonsAndTheBar) {
    // The page is shown first. isVisible is true only for widgets whose parents are shown, so the
    // bar checks need a shown page.
    page->show();
    EXPECT_FALSE(page->Searching());
    EXPECT_TRUE(page->SearchButton()->isEnabled());
    EXPECT_FALSE(page->CancelButton()->isEnabled());
    EXPECT_FALSE(page->Progress()->isVisible());
    // Each button looks its state: its picture while it is disabled is not
    // the one it shows enabled.
    const QImage searchIdle = page->SearchButton()->grab().toImage();
    const QImage cancelIdle = page->CancelButton()->grab().toImage();
    page->OnSearchingMode(true);
    EXPECT_NE(page->SearchButton()->grab().toImage(), searchIdle) << "검색 looks the same disabled";
    EXPECT_NE(page->CancelButton()->grab().toImage(), cancelIdle) << "취소 looks the same enabled";
    page->OnSearchProgress(40);
    EXPECT_TRUE(page->Searching());
    EXPECT_FALSE(page->SearchButton()->isEnabled());
    EXPECT_TRUE(page->CancelButton()->isEnabled());
    EXPECT_TRUE(page->Progress()->isVisible());
    EXPECT_EQ(page->Progress()->value(), 40);
    // Enter in the words edit searches only while idle.
    page->WordsEdit()->setText(QStringLiteral("abcd"));
    emit page->WordsEdit()->returnPressed();
    // While searching, Enter does nothing: no search is started.
    EXPECT_TRUE(started.empty());
    page->OnSearchingMode(false);
    emit page->WordsEdit()->returnPressed();
    // The extension part is empty because the extension box is unchecked.
    EXPECT_EQ(started, std::vector<std::string>{"abcd|"});
    EXPECT_FALSE(page->Progress()->isVisible());
    // Going idle restores exactly the idle pictures grabbed earlier.
    EXPECT_EQ(page->SearchButton()->grab().toImage(), searchIdle);
    EXPECT_EQ(page->CancelButton()->grab().toImage(), cancelIdle);
}

TEST_F(SearchPageTest, TheSearchButtonRunsTheChecks) {
    page->WordsEdit()->setText(QStringLiteral("ab_cd"));
    page->OnSearch();
    // An underscore brings up a message box only: no log line and no search.
    EXPECT_EQ(ui.messages, std::vector<std::string>{kUnderscoreText});
    page->WordsEdit()->setText(QStringLiteral("abc"));
    // A three-letter word alone is logged and nothing is started.
    page->OnSearch();
    page->WordsEdit()->setText(QStringLiteral("abcd x"));
    page->ExtCheck()->setChecked(true);
    // The short word "x" is logged and dropped, and "abcd" alone is searched. The extension box is
    // checked, but its empty combo text still gives an empty extension.
    page->OnSearch();
    page->WordsEdit()->setText(QStringLiteral("음악 badd"));
    page->ExtCombo()->setEditText(QStringLiteral(" mp3 "));
    // The extension is trimmed to "mp3" and becomes the front of the history. "badd" contains
    // "bad" yet is not refused, so the check does not work on substrings.
    page->OnSearch();
    EXPECT_EQ(started, (std::vector<std::string>{"abcd|", "음악 badd|mp3"}));
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0], "log 2 " + ShortWordLog("abc"));
    EXPECT_EQ(host.calls[1], "log 2 " + ShortWordLog("x"));
    EXPECT_EQ(page->ExtCombo()->History().Items().front(), QStringLiteral("mp3"));

    // Logged out: the log line and the question; Yes opens the login.
    g_bLoggedIn = false;
    ui.answer = true;
    // With ui.answer true, the reply to the question is Yes, which gives the "login" call. No
    // search is started.
    page->OnSearch();
    EXPECT_EQ(ui.questions, std::vector<std::string>{kLoggedOutQuestion});
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[2], std::string("log 2 ") + kSearchLoggedOutLog);
    EXPECT_EQ(host.calls[3], "login");
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(SearchPageTest, AForbiddenSearchWordShowsItsBoxAndEveryWordRefusedStaysIdle) {
    // The restricted-search list is read anew for each search.
    ASSERT_TRUE(test::WriteBadWords(home.Str() + "/badword.db", {{"evil", "저작권"}}));
    page->WordsEdit()->setText(QStringLiteral("EVIL abc"));
    page->OnSearch();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(page->Searching());
    ASSERT_EQ(ui.messages.size(), 1u);
    // The upper-case word in the search is still found, and the message names it in lower case.
    EXPECT_NE(ui.messages[0].find("evil"), std::string::npos) << ui.messages[0];
}

TEST_F(SearchPageTest, CancelStopsAndGoesIdle) {
    page->OnSearchingMode(true);
    page->OnSearchProgress(70);
    page->OnCancel();
    EXPECT_FALSE(page->Searching());
    // Cancel leaves searching and resets the bar to 0 from 70.
    EXPECT_EQ(page->Progress()->value(), 0);
}

TEST_F(SearchPageTest, ClearEmptiesTheListAndTheBar) {
    Arrive({test::Hit("bob", "a.avi", "\\s", 1)});
    page->OnSearchProgress(100);
    // ClearResults empties both the rows and the bar.
    page->ClearResults();
    EXPECT_EQ(page->Model().rowCount(), 0);
    EXPECT_EQ(page->Progress()->value(), 0);
    Arrive({test::Hit("bob", "a.avi", "\\s", 1)});
    // OnSearchClear also empties the rows. Only the row count is checked here.
    page->OnSearchClear();
    EXPECT_EQ(page->Model().rowCount(), 0);
}

TEST_F(SearchPageTest, TheMenuIsBuiltFromItsStates) {
    std::unique_ptr<QMenu> onRow = page->BuildMenu(true);
    ASSERT_NE(onRow->defaultAction(), nullptr);
    // Each action carries its command id in data(). Download is the default action, the one that
    // activating a row runs.
    EXPECT_EQ(onRow->defaultAction()->data().toInt(), CMD_SEARCH_DOWNLOAD);
    int commands = 0;
    for (QAction* a : onRow->actions()) {
        if (a->isSeparator())
            continue;
        ++commands;
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    // Ten commands on a row, not counting separators, and every one is enabled.
    EXPECT_EQ(commands, 10);
    std::unique_ptr<QMenu> offRow = page->BuildMenu(false);
    // With no row under the cursor there is no default action, and every command is disabled.
    EXPECT_EQ(offRow->defaultAction(), nullptr);
    for (QAction* a : offRow->actions())
        EXPECT_FALSE(!a->isSeparator() && a->isEnabled()) << a->text().toStdString();
}

TEST_F(SearchPageTest, OneFileRowIsQueuedAndPageFourShown) {
    Arrive({test::Hit("bob", "song.mp3", "\\s\\sub", 1234)});
    Select({0});
    page->DownloadSelected();
    ASSERT_EQ(host.calls.size(), 2u);
    // The host gets the owner, the raw path, the raw name and the size. It is followed by "page
    // 4".
    EXPECT_EQ(host.calls[0], "download bob \\s\\sub song.mp3 1234");
    EXPECT_EQ(host.calls[1], "page 4");
}

TEST_F(SearchPageTest, DownloadRefusals) {
    Arrive({test::Hit("bob", "my-bad-word.avi", "\\s", 10), test::Hit("nobody", "gone.avi", "\\s", 10),
            test::Hit("bob", "folder", "\\s", 0, 1)});
    // Nothing selected: nothing.
    page->DownloadSelected();
    // With nothing selected there is no call at all, not even a log line.
    EXPECT_TRUE(host.calls.empty());
    // A masked name.
    Select({0});
    page->DownloadSelected();
    // An owner who is not listed.
    Select({1});
    page->DownloadSelected();
    // One folder row browses the owner's server at that folder.
    Select({2});
    page->DownloadSelected();
    // The masked row and the unlisted owner each end with their own log line. The folder row alone
    // becomes an explore call, with the path and the folder name joined by a backslash.
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0], std::string("log 2 ") + kMaskedNameLog);
    EXPECT_EQ(host.calls[1], std::string("log 2 ") + kNotListedLog);
    EXPECT_EQ(host.calls[2], "explore " + std::to_string(0x0100007f) + " " + std::to_string(htons(4000)) +
                                 " bob \\s\\folder");
    // Logged out: the download text and the question.
    g_bLoggedIn = false;
    Select({0, 1});
    // Logged out with two rows selected gives one log line and one question, and no download is
    // queued.
    page->DownloadSelected();
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[3], std::string("log 2 ") + kDownloadLoggedOutLog);
    EXPECT_EQ(ui.questions, std::vector<std::string>{kLoggedOutQuestion});
    EXPECT_TRUE(Downloads().empty());
}

TEST_F(SearchPageTest, SeveralRowsFolderPassedOverNotListedGoesOn) {
    Arrive({test::Hit("bob", "folder", "\\s", 0, 1), test::Hit("nobody", "gone.avi", "\\s", 10),
            test::Hit("bob", "one.avi", "\\s", 11), test::Hit("carol", "two.avi", "\\t", 12)});
    Select({0, 1, 2, 3});
    page->DownloadSelected();
    // In a batch, the folder row is skipped without a log line. The unlisted owner is logged and
    // the command goes on. Each queued file is followed by its own "page 4".
    EXPECT_EQ(host.calls, (std::vector<std::string>{"log 2 " + std::string(kNotListedLog),
                                                    "download bob \\s one.avi 11", "page 4",
                                                    "download carol \\t two.avi 12", "page 4"}));
}

TEST_F(SearchPageTest, AForbiddenPartEndsTheCommand) {
    // The list named the word only after the answers came (an updated list):
    // the names are not masked, the download check still finds it.
    Arrive({test::Hit("bob", "first.avi", "\\s", 1), test::Hit("bob", "second evil.avi", "\\s", 2),
            test::Hit("bob", "third.avi", "\\s", 3)});
    ASSERT_TRUE(test::WriteBadWords(home.Str() + "/later.db", {{"evil", "저작권"}}));
    CBadWordDB later(home.Str() + "/later.db");
    // The new database is set after the answers arrived, so "second evil.avi" stays unmasked in
    // the list.
    page->Presenter().SetBadWords(&later);
    Select({0, 1, 2});
    page->DownloadSelected();
    // The forbidden part is logged at level 4 with the raw name, and the third row is never
    // requested.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s first.avi 1", "page 4",
                                                    "log 4 " + HarmfulNameLog("second evil.avi")}));
    // A masked name among several ends the command too.
    host.calls.clear();
    // The fixture's database is back, so "x-bad.avi" arrives already masked, as row 3.
    page->Presenter().SetBadWords(words.get());
    Arrive({test::Hit("bob", "x-bad.avi", "\\s", 4)});
    Select({3, 0, 2}); // taken in list order: first, third, then the masked one
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s first.avi 1", "page 4",
                                                    "download bob \\s third.avi 3", "page 4",
                                                    "log 2 " + std::string(kMaskedNameLog)}));
}

// 취소 at a row's question (the box for a name already queued) ends the
// whole command: the rows after it are not requested, and the row it ended
// at, queued nowhere, shows no page 4.
TEST_F(SearchPageTest, CancelAtARowsQuestionEndsTheCommand) {
    Arrive({test::Hit("bob", "first.avi", "\\s", 1), test::Hit("bob", "second.avi", "\\s", 2),
            test::Hit("carol", "third.avi", "\\t", 3)});
    // The calls show the host ending the command at download request number 1, counting from 0.
    // The second download is asked for, and nothing follows it.
    host.endCommandAtDownload = 1;
    Select({0, 1, 2});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s first.avi 1", "page 4",
                                                    "download bob \\s second.avi 2"}));
    // 취소 at the only row's question: the page stays where it was.
    host.calls.clear();
    // The request counter is reset, so with 0 the very first download request of the next command
    // ends it.
    host.downloadsRequested = 0;
    host.endCommandAtDownload = 0;
    Select({1});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s second.avi 2"}));
    // With -1 no request ends the command, as the following "page 4" shows.
    host.endCommandAtDownload = -1;
    // The next command is a command of its own.
    host.calls.clear();
    Select({2});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download carol \\t third.avi 3", "page 4"}));
}

TEST_F(SearchPageTest, AnObsceneWordOnlyMasks) {
    // Words of the class "음란물" mask names but do not count as forbidden
    // parts; the masked name is refused by its stars.
    Arrive({test::Hit("bob", "나쁜.avi", "\\s", 1)});
    EXPECT_EQ(Cell(0, SEARCH_COL_NAME), QStringLiteral("****.avi"));
    Select({0});
    page->DownloadSelected();
    // The refusal is the level-2 masked-name log, not the level-4 forbidden-part log.
    EXPECT_EQ(host.calls, std::vector<std::string>{"log 2 " + std::string(kMaskedNameLog)});
}

TEST_F(SearchPageTest, ConnectBrowsesTheFirstSelectedRowsFolderOrFile) {
    Arrive({test::Hit("carol", "a file.avi", "\\t\\x", 10), test::Hit("bob", "dir", "\\s", 0, 1)});
    page->ConnectSelected();
    // With nothing selected, connect makes no call.
    EXPECT_TRUE(host.calls.empty());
    Select({0, 1});
    // The menu command takes the same path as ConnectSelected. Only the first selected row, a file
    // here, is browsed.
    page->RunCommand(CMD_SEARCH_CONNECT);
    ASSERT_EQ(host.calls.size(), 1u);
    // Carol's port 4001 is used, and the path and the file name are joined by a backslash.
    EXPECT_EQ(host.calls[0], "explore " + std::to_string(0x0100007f) + " " + std::to_string(htons(4001)) +
                                 " carol \\t\\x\\a file.avi");
    g_bLoggedIn = false;
    page->ConnectSelected();
    ASSERT_EQ(host.calls.size(), 2u);
    // Logged out gives only the connect log line, with no explore call.
    EXPECT_EQ(host.calls[1], std::string("log 2 ") + kConnectLoggedOutLog);
}

TEST_F(SearchPageTest, RowCommandsUseTheFirstSelectedRow) {
    Arrive({test::Hit("bob", "a b.avi", "\\s\\x", 77), test::Hit("carol", "c.avi", "\\t", 1)});
    // Even with nothing selected, the note command still reaches the host, with an empty owner.
    page->RunCommand(CMD_SEARCH_NOTE);
    Select({0, 1});
    page->RunCommand(CMD_SEARCH_FRIEND);
    page->RunCommand(CMD_SEARCH_DENY);
    page->RunCommand(CMD_SEARCH_NOTE);
    page->RunCommand(CMD_SEARCH_FILE_LINK);
    page->RunCommand(CMD_SEARCH_FILE_LINK_HTML);
    page->RunCommand(CMD_SEARCH_SERVER_LINK);
    page->RunCommand(CMD_SEARCH_SERVER_LINK_HTML);
    // Deny goes to the host as "friend 1" for the owner of the first selected row. The four link
    // commands make no host call.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"note 0 ", "friend 0 bob", "friend 1 bob", "note 1 bob"}));
    EXPECT_EQ(ui.copied, (std::vector<std::string>{MakeFileLink("bob", "\\s\\x", "a b.avi", 77),
                                                   MakeFileLinkHtml("bob", "\\s\\x", "a b.avi", 77),
                                                   MakeServerLink("bob"), MakeServerLinkHtml("bob")}));
    // The space in "a b.avi" comes out as '*' in the file link.
    EXPECT_EQ(ui.copied[0], "vel://|file|bob|\\s\\x|a*b.avi|77|/");
    // The clear command from the menu empties the list as well.
    page->RunCommand(CMD_SEARCH_CLEAR);
    EXPECT_EQ(page->Model().rowCount(), 0);
}

TEST_F(SearchPageTest, TheMonitorLinkNeedsTheLogin) {
    int opened = 0;
    page->Presenter().SetMonitorOpener([&] { ++opened; });
    page->OnLinkCommand(QStringLiteral("FINDINGWORD"));
    page->OnLinkCommand(QStringLiteral("OTHER"));
    // Only the "FINDINGWORD" command opens the monitor. Other link commands are ignored.
    EXPECT_EQ(opened, 1);
    g_bLoggedIn = false;
    page->OnLinkCommand(QStringLiteral("FINDINGWORD"));
    EXPECT_EQ(opened, 1);
    // Logged out, the monitor is not opened and the search log line is written instead.
    EXPECT_EQ(host.calls, std::vector<std::string>{"log 2 " + std::string(kSearchLoggedOutLog)});
}

TEST_F(SearchPageTest, TheExtensionHistoryIsKeptOnClosingAndComesBack) {
    page->ExtCheck()->setChecked(true);
    page->ExtCombo()->setEditText(QStringLiteral("avi"));
    QCloseEvent close;
    // sendEvent delivers the close event at once, so the close handler has already stored the
    // history before the page is destroyed.
    QCoreApplication::sendEvent(page.get(), &close);
    page.reset();
    // A fresh page reads the history back from the temporary home.
    CFindFileDlg again(host, &ui);
    ASSERT_FALSE(again.ExtCombo()->History().Items().isEmpty());
    EXPECT_EQ(again.ExtCombo()->History().Items().front(), QStringLiteral("avi"));
    EXPECT_EQ(again.ExtCombo()->currentText(), QStringLiteral("avi"));
    // The restored text stays in the combo even while the combo is disabled.
    EXPECT_FALSE(again.ExtCombo()->isEnabled()) << "disabled until the box is checked";
    again.ExtCheck()->setChecked(true);
    EXPECT_TRUE(again.ExtCombo()->isEnabled());
    again.ExtCheck()->setChecked(false);
    // Unchecking the box clears the combo's text.
    EXPECT_EQ(again.ExtCombo()->currentText(), QString());
}

TEST_F(SearchPageTest, TheAutomaticSortSettingsAreStored) {
    page->AutoSortCheck()->setChecked(true);
    EXPECT_TRUE(page->SortChoice()->isEnabled());
    page->SortChoice()->setCurrentIndex(4);
    std::uint32_t on = 0, priority = 0;
    // The values are read with no event pumping. With the registry free, they are already stored
    // when the setters return.
    ASSERT_TRUE(g_AppDatabase.GetFindedListSort(&on));
    ASSERT_TRUE(g_AppDatabase.GetSortPriority(&priority));
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(priority, 4u);
    // A second page reads both values back from storage.
    CFindFileDlg again(host, &ui);
    EXPECT_TRUE(again.AutoSortCheck()->isChecked());
    EXPECT_EQ(again.SortChoice()->currentIndex(), 4);
    page->AutoSortCheck()->setChecked(false);
    EXPECT_FALSE(page->SortChoice()->isEnabled());
    ASSERT_TRUE(g_AppDatabase.GetFindedListSort(&on));
    // Unchecking both disables the choice and stores 0.
    EXPECT_EQ(on, 0u);
}

// "registry.db" held by another connection with an exclusive transaction,
// as another process would: a page made meanwhile comes at once with the
// automatic sort's controls disabled and fills them when the hold ends; a
// change answers at once and is stored after it; a hold past the
// registry's wait is said, for the read and for the write.
namespace {

// Reads one stored value through a member pointer to a getter. It starts at 99, so a failed read
// returns 99 instead of looking like a stored value. The getter's result is ignored.
std::uint32_t StoredSortSetting(int (CAppDatabase::*get)(std::uint32_t*)) {
    std::uint32_t value = 99;
    (g_AppDatabase.*get)(&value);
    return value;
}

// The page's runner with a short bound in place of the registry's wait.
class CShortBoundSortSteps : public IDatabaseSteps {
public:
    // Holds a reference and owns nothing: the wrapped runner must outlive this object.
    explicit CShortBoundSortSteps(IDatabaseSteps& runner) : m_runner(runner) {}
    // Passes 300 in place of whatever bound the caller gave. The step and the completion go
    // through unchanged.
    void Run(std::function<void()> step, int, std::function<void(bool ok)> done) override {
        m_runner.Run(std::move(step), 300, std::move(done));
    }

private:
    IDatabaseSteps& m_runner;
};

} // namespace

TEST_F(SearchPageTest, APageMadeWhileTheRegistryIsHeldWaitsDisabledAndShowsTheStoredSortAfter) {
    g_AppDatabase.SetFindedListSort(1);
    g_AppDatabase.SetSortPriority(4);
    // The lock is held from here until hold.reset() below.
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home.Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    CFindFileDlg held(host, &ui);
    // Construction returns within kHeldFileAtOnce, so the blocked read does not hold up the page.
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_FALSE(held.AutoSortCheck()->isEnabled());
    EXPECT_FALSE(held.SortChoice()->isEnabled());
    hold.reset();
    // The loaded values arrive through the event loop, so the loop is pumped until the check box
    // becomes enabled.
    ASSERT_TRUE(test::Pump([&] { return held.AutoSortCheck()->isEnabled(); }));
    EXPECT_TRUE(held.AutoSortCheck()->isChecked());
    EXPECT_TRUE(held.SortChoice()->isEnabled());
    EXPECT_EQ(held.SortChoice()->currentIndex(), 4);
    // A hold that ends within the wait says nothing to the user.
    EXPECT_TRUE(ui.messages.empty());
    // Shown, not stored again over what a change since wrote.
    EXPECT_EQ(StoredSortSetting(&CAppDatabase::GetSortPriority), 4u);
}

TEST_F(SearchPageTest, TheSortChangedWhileTheRegistryIsHeldAnswersAtOnceAndIsStoredAfter) {
    g_AppDatabase.SetFindedListSort(0);
    g_AppDatabase.SetSortPriority(0);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home.Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    // Both changes take effect in the controls at once, even though neither can reach the file
    // yet.
    page->AutoSortCheck()->click(); // on
    page->SortChoice()->setCurrentIndex(5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_TRUE(page->AutoSortCheck()->isChecked());
    EXPECT_TRUE(page->SortChoice()->isEnabled());
    hold.reset();
    // Once the hold ends, both writes land after more pumping.
    EXPECT_TRUE(test::Pump([] {
        return StoredSortSetting(&CAppDatabase::GetFindedListSort) == 1 &&
               StoredSortSetting(&CAppDatabase::GetSortPriority) == 5;
    }));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SearchPageTest, ASortHeldPastTheRegistrysWaitIsSaidForTheReadAndTheWrite) {
    g_AppDatabase.SetFindedListSort(1);
    g_AppDatabase.SetSortPriority(3);
    QObject context;
    // context is declared before the runner, so it is destroyed after it.
    CHeldFileSteps runner(&context);
    CShortBoundSortSteps shortSteps(runner);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home.Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);

    // A presenter with no page, so the outcomes are seen only through the callback and the ui's
    // messages.
    CSearchPresenter presenter(host, ui);
    presenter.SetSteps(shortSteps);
    std::optional<std::pair<bool, int>> loaded;
    presenter.LoadAutoSort([&](bool on, int choice) { loaded.emplace(on, choice); });
    // The hold outlasts the 300 bound, so the callback comes with the defaults instead of the
    // stored 1 and 3.
    ASSERT_TRUE(test::Pump([&] { return loaded.has_value(); }));
    // The defaults, and the box that says they are not what is stored.
    EXPECT_EQ(*loaded, std::make_pair(false, 0));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kRegistryHeldWindowReadText});

    ui.messages.clear();
    presenter.StoreAutoSort(false);
    // The write gives up too, and its own message follows.
    ASSERT_TRUE(test::Pump([&] { return !ui.messages.empty(); }));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kRegistryHeldChangeText});
    hold.reset();
    // Read after the hold ends: it still shows 1, so the given-up write of false is not retried.
    EXPECT_EQ(StoredSortSetting(&CAppDatabase::GetFindedListSort), 1u); // not stored
}

TEST_F(SearchPageTest, AHeaderClickSortsItsColumnAndFlips) {
    Arrive({test::Hit("bob", "b.avi", "\\s", 5), test::Hit("carol", "a.avi", "\\s", 7),
            test::Hit("bob", "c.avi", "\\s", 6)});
    // A header click sorts by that column, ascending on the first click.
    emit page->List()->header()->sectionClicked(SEARCH_COL_OWNER);
    EXPECT_EQ(Cell(0, SEARCH_COL_OWNER), QStringLiteral("bob"));
    EXPECT_EQ(Cell(1, SEARCH_COL_OWNER), QStringLiteral("bob"));
    EXPECT_EQ(Cell(2, SEARCH_COL_OWNER), QStringLiteral("carol"));
    EXPECT_EQ(Cell(0, SEARCH_COL_NAME), QStringLiteral("b.avi")) << "equal rows keep their order";
    emit page->List()->header()->sectionClicked(SEARCH_COL_OWNER);
    EXPECT_EQ(Cell(0, SEARCH_COL_OWNER), QStringLiteral("carol"));
    // Descending by owner still keeps the two bob rows in their previous order, with b.avi before
    // c.avi.
    EXPECT_EQ(Cell(1, SEARCH_COL_NAME), QStringLiteral("b.avi"));
}

TEST_F(SearchPageTest, TheColumnsKeepThePagesWidthsAndTheNameTakesTheRest) {
    // No answer holds a 10 GB size or a full user ID yet: no column is
    // widened for one, and the file name gives what it does not use where
    // the list is narrower than the page's widths, never below the floor a
    // name reads at.
    page->show();
    // A few passes of the event loop let the posted show and layout work run before any widths are
    // read.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const CListCtrlEx& list = *page->List();
    std::vector<int> given;
    for (int c = 0; c < SEARCH_COLUMNS; ++c)
        given.push_back(SearchColumn(c).width);
    // The given widths can only be checked when the viewport is at least as wide as their sum.
    // Otherwise the name column has to shrink.
    if (list.viewport()->width() >= std::accumulate(given.begin(), given.end(), 0)) {
        EXPECT_EQ(test::GivenWidthFaults(list, SEARCH_COL_NAME, given, {0, 1}), "");
    }
    // The name column may shrink, but never below the smaller of its given width and kReadByFloor.
    EXPECT_GE(list.columnWidth(SEARCH_COL_NAME), std::min(SearchColumn(SEARCH_COL_NAME).width, kReadByFloor));
    int total = 0;
    for (int c = 0; c < SEARCH_COLUMNS; ++c)
        total += list.columnWidth(c);
    // The widths add up to exactly the viewport's width, so there is no horizontal scrolling.
    EXPECT_EQ(total, list.viewport()->width()) << "the name did not take the room left";
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    // The size column is expected to be 0 short of its full title text.
    EXPECT_EQ(test::ColumnShortBy(list, SEARCH_COL_SIZE, QStringLiteral("크기(Byte)")), 0);
}
