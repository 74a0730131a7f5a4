// The online servers page offscreen over a real online list: captions,
// totals and rows of each channel and category, the filter and its setting,
// the identities in the rows, the sorting, the built menu, and what each
// command leaves to the host, with no lock held while the question is open.

#include "ui/servers/ServerListPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QTreeView>

#include <arpa/inet.h>
#include <QStyle>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QHeaderView>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ServersTestSupport.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/IconListBox.h"
#include "controls/skin/ResourceImages.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/store/AppDatabase.h"
#include "platform/text/Cp949.h"
#include "controls/skin/IconListMetrics.h"
#include "support/HeldDatabaseFile.h"
#include "support/qt/ColumnRoom.h"
#include "support/qt/LiveCore.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

// Each test gets a fresh temporary home, the image folder pointed at the source tree, the
// logged-out flag cleared, and a page built over this fixture's own list, recording host and
// recording ui; TearDown undoes these steps in reverse.
class ServerListPageTest : public ::testing::Test {
protected:
    // VELODAR_HOME is set before the page is built because a page reads its filter setting back
    // when it is made (a second page does so below), and the registry file held in the last two
    // tests lives under this home.
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(VELODAR_SOURCE_DIR);
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        g_bLoggedIn = false;
        // The recording ui is handed to the page by pointer, so its list must be set before the
        // page exists.
        ui.list = &list;
        page = std::make_unique<CServerListDlg>(host, &ui);
        // Refresh reads its rows from the list given here, so every record added with Add reaches
        // the page only after a Refresh.
        page->Presenter().SetServerList(&list);
        // An offscreen widget still needs a size for its layout; the tests that check column
        // widths resize it again to 800 by 426.
        page->resize(760, 365);
    }
    // The page goes first so nothing it owns outlives the home or the image folder it used;
    // g_bLoggedIn is a global, so it is cleared for the next test too.
    void TearDown() override {
        page.reset();
        g_bLoggedIn = false;
        CResourceImages::SetFolder(QString());
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    // The id and the title (the id followed by "의 서버") are converted to CP949 and copied cut to
    // their field size; r{} zeroes the record, so a shorter text keeps trailing zeros. By default
    // a record is shared (1), has no ping (-1, shown as "N/A"), and carries a fixed address and
    // port.
    void Add(int channel, int category, const std::string& utf8Id, std::uint32_t shareable = 1,
             std::int32_t ping = -1, std::uint32_t address = 0x0100007f, std::uint16_t port = 0x1234) {
        CServerRecord r{};
        r.channel = static_cast<std::uint8_t>(channel);
        r.category = static_cast<std::int8_t>(category);
        std::string id;
        // ASSERT_TRUE in a void helper returns only from Add, so a failed conversion stops this
        // record while the calling test goes on.
        ASSERT_TRUE(Utf8ToCp949(utf8Id, &id));
        std::memcpy(r.userId, id.data(), std::min(id.size(), sizeof r.userId));
        std::string title;
        ASSERT_TRUE(Utf8ToCp949(utf8Id + "의 서버", &title));
        std::memcpy(r.title, title.data(), std::min(title.size(), sizeof r.title));
        r.shareable = shareable;
        r.ping = ping;
        r.address = address;
        r.tcpPort = port;
        // The icon flag follows the channel number, so channel 0 records carry flag 0.
        r.iconFlag = channel;
        ASSERT_TRUE(list.Add(&r));
    }
    QString Cell(int row, int column) const { return page->Model().index(row, column).data().toString(); }
    // Each row's owner is read through UserIdOfRow in view order, so the result shows both the
    // fill order and any sort.
    std::vector<std::string> Owners() const {
        std::vector<std::string> out;
        for (int r = 0; r < page->Model().rowCount(); ++r)
            out.push_back(page->UserIdOfRow(r));
        return out;
    }
    // The rows (and captions) asked for have been shown.
    void Settle() {
        // Rows are built off the window thread, so every check of the view has to wait until the
        // page reports no rows pending.
        ASSERT_TRUE(test::Spin([&] { return !page->RowsPending(); })) << "the view never came";
    }
    void Refresh() {
        page->Refresh();
        Settle();
    }
    // A row counts as having an icon when column 0 gives a non-null pixmap for the decoration
    // role.
    bool HasIcon(int row) const {
        return !page->Model().index(row, 0).data(Qt::DecorationRole).value<QPixmap>().isNull();
    }
    // With no current index, row() is -1.
    std::string CurrentOwner() const { return page->UserIdOfRow(page->List()->currentIndex().row()); }
    // The owners are sorted so that the comparison ignores the order in which rows were selected.
    std::vector<std::string> SelectedOwners() const {
        std::vector<std::string> out;
        for (const QModelIndex& index : page->List()->selectionModel()->selectedRows())
            out.push_back(page->UserIdOfRow(index.row()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The selection is cleared first so that exactly one whole row ends up selected.
    void Select(int row) {
        page->List()->clearSelection();
        page->List()->selectionModel()->select(page->Model().index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<test::TempDir> home;
    CServerList list;
    test::RecordingHost host;
    test::RecordingServersUi ui;
    // Declared last, the page is destroyed first even without TearDown, so the list, host and ui
    // it holds by pointer outlive it.
    std::unique_ptr<CServerListDlg> page;
};

} // namespace

// A new page has six categories with the first current, two channels, a totals label with a single
// count of 0, and five columns.
TEST_F(ServerListPageTest, StartsWithBareCaptionsAndTheFilterFromItsSetting) {
    ASSERT_EQ(page->Categories()->count(), 6);
    EXPECT_EQ(page->Categories()->item(0)->text(), QStringLiteral("동영상"));
    EXPECT_EQ(page->Categories()->ItemImage(5), 5);
    EXPECT_EQ(page->Categories()->currentRow(), 0);
    EXPECT_EQ(page->ChannelCombo()->count(), 2);
    EXPECT_EQ(page->ChannelCombo()->itemText(0), QStringLiteral("해서버"));
    EXPECT_EQ(page->ChannelCombo()->itemText(1), QStringLiteral("달서버"));
    EXPECT_EQ(page->TotalsLabel()->Text(), QStringLiteral("<B>전체:0</B>"));
    EXPECT_TRUE(page->ShareCheck()->isChecked()); // ShowShareServer defaults to 1
    ASSERT_EQ(page->Model().columnCount(), 5);
    EXPECT_EQ(page->Model().headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ping"));
    // At the page's default width the title keeps its width and takes the
    // room the others leave, and every column is in view.
    page->resize(800, 426);
    page->show();
    Settle();
    // 300 is the title's given width from the column table; the title may grow past it but never
    // shrink below it.
    EXPECT_GE(page->List()->columnWidth(1), 300);
    const QHeaderView* header = page->List()->header();
    // The right edge of the last column lies within the viewport, so no column needs horizontal
    // scrolling.
    EXPECT_LE(header->sectionPosition(4) + header->sectionSize(4), page->List()->viewport()->width());

    // Off, stored; a new page reads it back.
    page->SetShareOnly(false);
    Settle();
    // The value is preset to 9 so that a read which leaves it untouched cannot pass as the stored
    // 0.
    std::uint32_t stored = 9;
    ASSERT_TRUE(g_AppDatabase.GetShowShareServer(&stored));
    EXPECT_EQ(stored, 0u);
    CServerListDlg again(host, &ui);
    EXPECT_FALSE(again.ShareCheck()->isChecked());
}

// Totals read "both channels/this channel": two servers on channel 0 give 2/2, and the moon
// channel, which has none, gives 2/0.
TEST_F(ServerListPageTest, AnEmptyMoonChannelShowsTheTotalOfBothAndZeroes) {
    Add(0, 0, "a");
    Add(0, 3, "b");
    Refresh();
    EXPECT_EQ(page->TotalsLabel()->Text(), QStringLiteral("<B>전체:2/2</B>"));
    EXPECT_EQ(page->Categories()->item(3)->text(), QStringLiteral("유틸\t(1)"));
    // Only category 0 is current, so only "a" is listed; "b" counts in category 3's caption but is
    // not shown.
    EXPECT_EQ(page->Model().rowCount(), 1);

    // Changing the channel through the combo updates the presenter's channel, the totals and every
    // caption, and leaves category 0 current.
    page->ChannelCombo()->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(page->Presenter().Channel(), 1);
    EXPECT_EQ(page->TotalsLabel()->Text(), QStringLiteral("<B>전체:2/0</B>"));
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(page->Categories()->item(c)->text().endsWith(QStringLiteral("\t(0)"))) << c;
    EXPECT_EQ(page->Model().rowCount(), 0);
    EXPECT_EQ(page->Categories()->currentRow(), 0);
}

// Three records sit in category 2: one shared with a ping, one not shared, one shared with no
// ping; a fourth lies in category 1 and is never listed.
TEST_F(ServerListPageTest, RowsCarryTheirOwnerAndShowTheFilterAndTheIcons) {
    Add(0, 2, "앨리스", 1, 12);
    Add(0, 2, "off", 0, 3);
    Add(0, 2, "<b>x</b>", 1, -1);
    Add(0, 1, "elsewhere");
    Refresh();
    page->SelectCategory(2);
    Settle();
    // With the filter on, "off" (shareable 0) is hidden, and the markup-like id is kept as literal
    // text.
    EXPECT_EQ(Owners(), (std::vector<std::string>{"앨리스", "<b>x</b>"}));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("앨리스"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("앨리스의 서버"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("공유중"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("12"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("N/A"));
    EXPECT_TRUE(HasIcon(0));

    page->ShareCheck()->click(); // off
    Settle();
    EXPECT_FALSE(page->Presenter().ShareOnly());
    // With the filter off, every record of the category shows in store order, and the unshared one
    // reads "Unknown".
    EXPECT_EQ(Owners(), (std::vector<std::string>{"앨리스", "off", "<b>x</b>"}));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Unknown"));
    // The category and the channel survive the refresh.
    EXPECT_EQ(page->Categories()->currentRow(), 2);
    EXPECT_EQ(page->Categories()->item(2)->text(), QStringLiteral("음악\t(3)"));
}

// Pings of 0, 10, 20, 30 and 40 are added in store order; the ids are deliberately out of
// alphabetical order.
TEST_F(ServerListPageTest, AFillReachesTheViewsAsOneInsertionWithTheRowsInOrder) {
    const std::vector<std::string> ids{"c3", "a1", "b2", "d4", "e5"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        Add(0, 0, ids[i], 1, static_cast<std::int32_t>(10 * i));
    int insertions = 0, changes = 0;
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(&page->Model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    Refresh();
    // One rowsInserted and one dataChanged for five rows show that the fill arrives as one batch
    // rather than row by row.
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(changes, 1);
    // Rows keep the store's order, not the order of their ids.
    EXPECT_EQ(Owners(), ids);
    for (int r = 0; r < page->Model().rowCount(); ++r) {
        EXPECT_EQ(Cell(r, 0).toStdString(), ids[static_cast<std::size_t>(r)]);
        EXPECT_EQ(Cell(r, 1).toStdString(), ids[static_cast<std::size_t>(r)] + "의 서버");
        EXPECT_TRUE(HasIcon(r));
        // Cells are read-only.
        EXPECT_FALSE(page->Model().flags(page->Model().index(r, 1)) & Qt::ItemIsEditable);
    }
}

TEST_F(ServerListPageTest, ARefreshUpdatesTheRowsInPlaceKeepingTheSelectionAndTheCurrentRow) {
    for (const char* id : {"c3", "a1", "b2", "d4", "e5"})
        Add(0, 0, id);
    Refresh();
    int resets = 0, insertions = 0, removals = 0;
    QObject::connect(&page->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    // pick selects each listed owner's whole row and then moves the current index to the given
    // owner with NoUpdate, so setting the current row does not change the selection.
    const auto pick = [&](const std::vector<std::string>& selected, const std::string& current) {
        QItemSelection chosen;
        for (int r = 0; r < page->Model().rowCount(); ++r)
            if (std::find(selected.begin(), selected.end(), page->UserIdOfRow(r)) != selected.end())
                chosen.select(page->Model().index(r, 0), page->Model().index(r, SERVERS_COLUMNS - 1));
        page->List()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        for (int r = 0; r < page->Model().rowCount(); ++r)
            if (page->UserIdOfRow(r) == current)
                page->List()->selectionModel()->setCurrentIndex(page->Model().index(r, 0),
                                                                QItemSelectionModel::NoUpdate);
    };

    // The same list again: nothing moves, nothing is inserted or removed.
    pick({"b2", "e5"}, "e5");
    Refresh();
    // Repeating the same list raises no reset, insertion or removal, so the view's selection and
    // current index are untouched.
    EXPECT_EQ(insertions + removals + resets, 0);
    EXPECT_EQ(CurrentOwner(), "e5");
    EXPECT_EQ(SelectedOwners(), (std::vector<std::string>{"b2", "e5"}));

    // A new list: a1 went, f6 came, the rest in another order. The rows
    // follow the store's order; the selection and the current row stay on
    // their servers.
    list.ClearAll();
    for (const char* id : {"e5", "f6", "b2", "c3", "d4"})
        Add(0, 0, id);
    Refresh();
    // A reordered list with one server gone and one new reaches the view with one removal (a1) and
    // one insertion (f6) and no reset, so the surviving rows keep their identity.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(Owners(), (std::vector<std::string>{"e5", "f6", "b2", "c3", "d4"}));
    EXPECT_EQ(CurrentOwner(), "e5");
    EXPECT_EQ(SelectedOwners(), (std::vector<std::string>{"b2", "e5"}));

    // The current server went: no row is current, the rest stay selected.
    list.ClearAll();
    for (const char* id : {"b2", "c3"})
        Add(0, 0, id);
    Refresh();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(Owners(), (std::vector<std::string>{"b2", "c3"}));
    EXPECT_EQ(SelectedOwners(), (std::vector<std::string>{"b2"}));
    // With e5 gone, the current index cannot point at it; only b2 of the selection is still
    // listed.
    EXPECT_NE(CurrentOwner(), "e5");
}

// Pings 0 to 5 follow the store order m, c, x, a, q, f.
TEST_F(ServerListPageTest, ASortKeepsTheSelectionAndTheCurrentRowAndARefreshBringsTheStoreOrderBack) {
    const std::vector<std::string> ids{"m", "c", "x", "a", "q", "f"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        Add(0, 0, ids[i], 1, static_cast<std::int32_t>(i));
    Refresh();
    int resets = 0;
    QObject::connect(&page->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QItemSelection chosen;
    // Rows 0 and 2 are m and x; row 5, f, is made current without being selected.
    for (int r : {0, 2})
        chosen.select(page->Model().index(r, 0), page->Model().index(r, SERVERS_COLUMNS - 1));
    page->List()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    page->List()->selectionModel()->setCurrentIndex(page->Model().index(5, 0), QItemSelectionModel::NoUpdate);

    // Sorting moves rows rather than resetting the model, so the selection (m, x) and the current
    // row (f) follow their servers.
    page->SortByColumn(SERVERS_COL_OWNER); // ascending
    EXPECT_EQ(Owners(), (std::vector<std::string>{"a", "c", "f", "m", "q", "x"}));
    EXPECT_EQ(CurrentOwner(), "f");
    EXPECT_EQ(SelectedOwners(), (std::vector<std::string>{"m", "x"}));
    // Every cell moved with its row.
    for (int r = 0; r < page->Model().rowCount(); ++r)
        EXPECT_EQ(Cell(r, 1).toStdString(), page->UserIdOfRow(r) + "의 서버");

    // A refresh restores the store order, and the selection and current row still follow their
    // servers without a reset.
    Refresh();
    EXPECT_EQ(Owners(), ids);
    EXPECT_EQ(CurrentOwner(), "f");
    EXPECT_EQ(SelectedOwners(), (std::vector<std::string>{"m", "x"}));
    EXPECT_EQ(resets, 0);
}

// Three servers sit in three categories, so each category shows exactly one of them.
TEST_F(ServerListPageTest, TheRowsAreMadeOffTheWindowThreadAndOnlyTheNewestViewIsShown) {
    Add(0, 0, "a");
    Add(0, 1, "b");
    Add(0, 2, "c");
    Refresh();
    int insertions = 0, removals = 0;
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(&page->Model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    {
        // The list is busy (its lock held here): the page asks and goes on.
        std::unique_lock busy(list.Mutex());
        page->SelectCategory(1);
        page->SelectCategory(2);
        // Events are pumped while the lock is held, so a page that applied a view too early would
        // show it here.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(page->RowsPending());
        EXPECT_EQ(Owners(), (std::vector<std::string>{"a"}));
    }
    // Once the lock is released, only the latest request (category 2) is applied.
    Settle();
    EXPECT_EQ(Owners(), (std::vector<std::string>{"c"}));
    // The view of category 1 was never shown.
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(removals, 1);
    // A category change leaves the captions as they were.
    EXPECT_EQ(page->Categories()->currentRow(), 2);
}

// Store order is p30, none, p4, p100, so row 1 is "none".
TEST_F(ServerListPageTest, PingSortsNumericallyWithNotAvailableLast) {
    Add(0, 0, "p30", 1, 30);
    Add(0, 0, "none", 1, -1);
    Add(0, 0, "p4", 1, 4);
    Add(0, 0, "p100", 1, 100);
    Refresh();
    Select(1); // "none" stays selected with its row
    page->SortByColumn(SERVERS_COL_PING); // first click: ascending
    // Ascending compares numbers (4 before 30 before 100, not as text), and "N/A" comes after
    // every number.
    EXPECT_EQ(Owners(), (std::vector<std::string>{"p4", "p30", "p100", "none"}));
    EXPECT_EQ(page->FirstSelectedUserId(), "none");
    page->SortByColumn(SERVERS_COL_PING);
    // A second click on the same column sorts descending, which puts "N/A" first.
    EXPECT_EQ(Owners(), (std::vector<std::string>{"none", "p100", "p30", "p4"}));
    page->SortByColumn(SERVERS_COL_OWNER);
    // A click on a new column starts ascending again: as text, "none" < "p100" < "p30" < "p4".
    EXPECT_EQ(Owners(), (std::vector<std::string>{"none", "p100", "p30", "p4"}));
    page->SortByColumn(SERVERS_COL_OWNER);
    EXPECT_EQ(Owners(), (std::vector<std::string>{"p4", "p30", "p100", "none"}));
}

// Both cases build all seven actions; only the enabled state and the default action depend on
// whether the menu opened on a row.
TEST_F(ServerListPageTest, TheBuiltMenuIsGreyOffARow) {
    for (bool onRow : {false, true}) {
        std::unique_ptr<QMenu> menu = page->BuildMenu(onRow);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 7);
        for (QAction* a : actions)
            EXPECT_EQ(a->isEnabled(), onRow) << a->text().toStdString();
        EXPECT_EQ(actions[3]->text(), QStringLiteral("목록 새로고침"));
        if (onRow) {
            ASSERT_NE(menu->defaultAction(), nullptr);
            // The default action is identified by its command number in data(), not by its text.
            EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_SERVERS_CONNECT);
        } else {
            EXPECT_EQ(menu->defaultAction(), nullptr);
        }
    }
}

// Each logged-out connect first logs a message and then asks; login happens only when the answer
// is yes. The sequence is log (no), log and login (yes), then log and login for the own server.
TEST_F(ServerListPageTest, LoggedOutTheConnectAsksOnceAndHoldsNoLock) {
    Add(0, 0, "bob");
    Refresh();
    Select(0);
    ui.answer = false;
    page->RunCommand(CMD_SERVERS_CONNECT);
    ui.answer = true;
    page->RunCommand(CMD_SERVERS_CONNECT);
    page->Presenter().ConnectOwnServer();
    const std::string log = std::string("log 2 ") + kNotLoggedInBrowseLog;
    EXPECT_EQ(host.calls, (std::vector<std::string>{log, log, "login", log, "login"}));
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(ui.questions[0], kConnectLoggedOutQuestion);
    // One probe is recorded with each of the three questions, and all are true.
    EXPECT_EQ(ui.probes, (std::vector<bool>{true, true, true}));
}

TEST_F(ServerListPageTest, LoggedInTheConnectBrowsesTheListedServerOrLogs) {
    g_bLoggedIn = true;
    // The address and port are given explicitly, so the explore call can be checked against their
    // decimal forms.
    Add(0, 0, "밥", 1, -1, 0x0a00000a, 0x5000);
    Refresh();
    Select(0);
    page->RunCommand(CMD_SERVERS_CONNECT);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "explore " + std::to_string(0x0a00000a) + " " + std::to_string(0x5000) + " 밥");
    // The list was refreshed meanwhile: the row's server is gone.
    list.ClearAll();
    host.calls.clear();
    page->Presenter().ConnectServer(page->UserIdOfRow(0));
    // A connect to a server no longer listed only logs a message; it neither asks nor explores.
    EXPECT_EQ(host.calls, (std::vector<std::string>{std::string("log 2 ") + kServerNotListedLog}));
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ServerListPageTest, RowCommandsGoToTheHostAndTheClipboard) {
    Add(0, 0, "bob");
    Refresh();
    // Without a row only the note (a new one) and the refresh do anything.
    page->List()->clearSelection();
    for (int command : {CMD_SERVERS_CONNECT, CMD_SERVERS_FRIEND, CMD_SERVERS_DENY, CMD_SERVERS_LINK,
                        CMD_SERVERS_LINK_HTML, CMD_SERVERS_NOTE})
        page->RunCommand(command);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"note 0 "}));
    EXPECT_TRUE(ui.copied.empty());
    host.calls.clear();
    Select(0);
    for (int command : {CMD_SERVERS_FRIEND, CMD_SERVERS_DENY, CMD_SERVERS_NOTE, CMD_SERVERS_LINK,
                        CMD_SERVERS_LINK_HTML})
        page->RunCommand(command);
    // Friend and deny are the same host call with a first argument of 0 or 1; the note carries 1
    // once a row is chosen. The two link commands go to the ui's clipboard record, not to the
    // host.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"friend 0 bob", "friend 1 bob", "note 1 bob"}));
    EXPECT_EQ(ui.copied, (std::vector<std::string>{MakeServerLink("bob"), MakeServerLinkHtml("bob")}));
    host.calls.clear();
    page->Presenter().Help();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"web HELP /help/menual6.php"}));
}

// One event pass lets the shown page paint before it is grabbed and saved under the test's picture
// path.
TEST_F(ServerListPageTest, APictureOfThePage) {
    Add(0, 0, "alice", 1, 12);
    Add(0, 0, "bob", 1, -1);
    Refresh();
    page->show();
    QApplication::processEvents();
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(test::ShotPath(QStringLiteral("server-list-page"))));
}

TEST_F(ServerListPageTest, CategoryCaptionsWithFourDigitCountsStayOnOneLine) {
    // At the size the main window gives its pages.
    page->resize(800, 426);
    page->show();
    QApplication::processEvents();
    CIconListBox& box = *page->Categories();
    const QFontMetrics fm(box.font());
    // The box measures its items with a scroll bar's width kept free.
    const int room = box.viewport()->width() - box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box) -
                     IconListMetrics::TextLeft(true, 32);
    // Counts of one, three and four digits are tried in every category, and each caption must fit
    // within one line's height.
    for (int c = 0; c < kServerCategories; ++c)
        for (int count : {7, 123, 9999}) {
            const QString caption = QString::fromStdString(CategoryCaption(c, count));
            const QRect used =
                fm.boundingRect(QRect(0, 0, room, 0), Qt::TextWordWrap | Qt::TextExpandTabs, caption);
            EXPECT_LE(used.height(), fm.height()) << caption.toStdString() << " wraps";
        }
    // No server listed yet: the columns at the page's widths, the title
    // taking the rest.
    std::vector<int> given;
    for (int c = 0; c < SERVERS_COLUMNS; ++c)
        given.push_back(ServerListColumn(c).width);
    // The given widths come from the column table, with column 1 taking the rest; an empty text
    // means no column was found wrong.
    EXPECT_EQ(test::GivenWidthFaults(*page->List(), 1, given, {0}), "");
}

// "registry.db" held with an exclusive transaction by another connection,
// as another process would: a page opened meanwhile comes at once with the
// filter disabled and fills it when the hold ends; the check box answers
// at once and is stored after the hold.
namespace {

// Preset to 9 and read without checking the result, so a failed read never returns 0.
std::uint32_t StoredShowShareServer() {
    std::uint32_t stored = 9;
    g_AppDatabase.GetShowShareServer(&stored);
    return stored;
}

} // namespace

// The stored value is 0 before the hold, so a filled check box must end up unchecked.
TEST_F(ServerListPageTest, APageOpenedWhileTheRegistryIsHeldWaitsDisabledAndFillsTheFilterAfter) {
    g_AppDatabase.SetShowShareServer(0);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    CServerListDlg held(host, &ui);
    // Building the page must not wait for the held file; it must come back within the test's "at
    // once" limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_FALSE(held.ShareCheck()->isEnabled());
    hold->Release();
    // The check box is enabled only after the stored value has been read, once the hold is
    // released.
    EXPECT_TRUE(test::Pump([&] { return held.ShareCheck()->isEnabled(); }));
    EXPECT_FALSE(held.ShareCheck()->isChecked());
    EXPECT_FALSE(held.Presenter().ShareOnly());
    // The hold and its release show no message to the user.
    EXPECT_TRUE(ui.messages.empty());
}

// The stored value is set to 1 before the hold, so reaching 0 afterwards proves that this click
// was written.
TEST_F(ServerListPageTest, TheFilterAnswersAtOnceWhileTheRegistryIsHeldAndIsStoredAfter) {
    ASSERT_TRUE(page->ShareCheck()->isEnabled());
    ASSERT_TRUE(page->ShareCheck()->isChecked());
    g_AppDatabase.SetShowShareServer(1);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    // The click changes the check box and the presenter at once, even though the store cannot be
    // written while the file is held.
    page->ShareCheck()->click(); // off
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_FALSE(page->ShareCheck()->isChecked());
    EXPECT_FALSE(page->Presenter().ShareOnly());
    hold->Release();
    // Events are pumped until the deferred write lands once the hold is released.
    EXPECT_TRUE(test::Pump([] { return StoredShowShareServer() == 0; }));
    EXPECT_TRUE(ui.messages.empty());
}
