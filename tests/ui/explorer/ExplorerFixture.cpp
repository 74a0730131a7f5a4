/*
 * Sets up a logged-in application core for the user "alice", with node "B" running, and places the
 * explorer page in the main window as page 3. It also gives tests helpers that drive and inspect
 * that page. SetUp builds the pieces in dependency order: node, home folders, timing, database,
 * core, window. It then waits for login and for B's server-list record before creating the
 * counting requests and the page. TearDown undoes this with the window first, so nothing outlives
 * the core it refers to. The helpers poll with Spin instead of sleeping, so each step ends as soon
 * as its condition holds.
 */
#include "ExplorerFixture.h"

#include <QMouseEvent>

#include <chrono>
#include <filesystem>
#include <thread>

#include "controls/report/ListCtrlEx.h"
#include "controls/skin/FlatEdit.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/session/AccountGlobals.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "support/qt/LiveCore.h"
#include "ui/main/LogList.h"

namespace velodar::test {

void ExplorerFixture::SetUp() {
    nodetest::NodeFixture::SetUp();
    service.AddUser("alice", "secret12", 1000);
    service.AddUser("B", "pwB", 1000);
    bob = StartNode("B");
    ASSERT_TRUE(bob);
    LogIn(*bob, "B", "pwB");

    aliceHome = Home("alice");
    std::filesystem::create_directories(aliceHome + "/down");
    std::filesystem::create_directories(aliceHome + "/share");
    setenv("VELODAR_HOME", aliceHome.c_str(), 1);
    UseQuickTiming();
    // These two transfer pauses are set after UseQuickTiming, so they override whatever that call
    // chose for them.
    g_Timing.transferConnectPauseMs = 5;
    g_Timing.transferBalancePauseMs = 5;
    WriteServiceEndpoints(service.Ports());
    ASSERT_TRUE(CreateAppDatabaseFile(aliceHome + "/" + kAppDatabaseFile));
    core = std::make_unique<CAppCore>();
    ASSERT_EQ(core->Start(&questions), EAppStart::Ok);
    g_AppDatabase.SetServerName("alice's place");
    g_AppDatabase.SetAUTOPORT(1);
    g_AppDatabase.SetDownloadPath(aliceHome + "/down");
    bool exists = false;
    g_AppDatabase.AddShareFolder(&exists, "mine", aliceHome + "/share", "");
    // The server name, port, download path and share folder are written after Start, so
    // LoadSettings is called to make the core read them again.
    core->LoadSettings();
    SetEventSink(&bridge);
    window = std::make_unique<CMainDlg>(*core, bridge, questions, m_dialogs);
    window->Initialise();
    // Login must finish before B's record can appear, because B's record arrives with the first
    // server list sent after login.
    ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }));
    // B was listed before this login: its record comes with the first list.
    ASSERT_TRUE(Spin([] { return g_pServerList && FindServerAddress(*g_pServerList, "B").has_value(); }));
    // The page keeps only a raw pointer to these requests, so `requests` must stay alive as long
    // as the page does.
    requests = std::make_unique<CountingRequests>(core->Browser());
    page = new CServerExplorerDlg(*window, &ui, requests.get());
    window->SetPage(3, page);
    window->show();
    g_nAccountAge = 30;
}

// Each global touched in SetUp is reset here, so the next test starts from the same state. The
// core gets up to 3000 ms to stop before the event sink is cleared and the core is destroyed.
void ExplorerFixture::TearDown() {
    window.reset();
    if (core)
        core->Stop(3000);
    SetEventSink(nullptr);
    core.reset();
    g_bLoggedIn = false;
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    g_Timing.Reset();
    unsetenv("VELODAR_HOME");
    if (bob)
        bob->Quit();
}

bool ExplorerFixture::Spin(const std::function<bool()>& done, int ms) { return test::Spin(done, ms); }

void ExplorerFixture::BrowseB() {
    page->IdEdit()->setText(QStringLiteral("B"));
    page->ConnectById();
    // Waiting on all four conditions ensures the root listing is for B and already shows the row
    // "s". On failure, the message includes the server, the path and the whole log.
    ASSERT_TRUE(Spin([this] {
        return page->Presenter().ServerId() == "B" && page->Presenter().RootView() &&
               page->Presenter().CurrentPath() == "\\" && RowOf("s") >= 0;
    })) << "server " << page->Presenter().ServerId() << " path " << page->Presenter().CurrentPath() << "\n"
        << LogText();
}

// Returns the first row whose name matches exactly, or -1 when there is none.
int ExplorerFixture::RowOf(const std::string& name) const {
    for (int row = 0; row < page->Presenter().List().rowCount(); ++row)
        if (page->Presenter().RowName(row) == name)
            return row;
    return -1;
}

void ExplorerFixture::Enter(const std::string& name, const std::string& path) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    const QModelIndex index = page->Presenter().List().index(row, 0);
    // The signal is emitted directly instead of sending mouse events, so the row does not need to
    // be visible.
    emit page->List()->doubleClicked(index);
    ASSERT_TRUE(Spin([this, &path] { return page->Presenter().CurrentPath() == path; }))
        << "at " << page->Presenter().CurrentPath();
}

void ExplorerFixture::ClickTreeItem(const QModelIndex& index) {
    QTreeView* tree = page->Tree();
    // Scrolling first ensures the item has a visible rectangle, so its center is a real point
    // inside the viewport.
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &release);
}

// The search descends one level per name, starting at the tree's first root item. An empty list
// returns that root. When several children share a name, the last one wins. A missing name at any
// level returns an invalid index.
QModelIndex ExplorerFixture::TreeItem(const std::vector<std::string>& names) const {
    QStandardItemModel& tree = page->Presenter().Tree();
    QModelIndex at = tree.index(0, 0);
    for (const std::string& name : names) {
        QModelIndex found;
        for (int i = 0; i < tree.rowCount(at); ++i) {
            const QModelIndex child = tree.index(i, 0, at);
            if (child.data(CExplorerPresenter::kNameRole).toString().toStdString() == name)
                found = child;
        }
        if (!found.isValid())
            return {};
        at = found;
    }
    return at;
}

bool ExplorerFixture::LogHas(const std::string& text) const {
    const QString wanted = QString::fromStdString(text);
    CLogList* log = window->Log();
    // A match needs an entry whose text in some column equals the text exactly; a partial match is
    // not enough.
    for (int i = 0; i < log->topLevelItemCount(); ++i)
        for (int c = 0; c < log->columnCount(); ++c)
            if (log->topLevelItem(i)->text(c) == wanted)
                return true;
    return false;
}

std::string ExplorerFixture::LogText() const {
    std::string text;
    CLogList* log = window->Log();
    for (int i = 0; i < log->topLevelItemCount(); ++i)
        text += log->topLevelItem(i)->text(log->columnCount() - 1).toStdString() + "\n";
    return text;
}

void ExplorerFixture::Inject(CBrowseReport report) {
    // The generation the caller set is overwritten with the live one.
    report.generation = core->Browser().Generation();
    window->OnEngineBrowseReport(report);
}

// The probe runs on its own thread, so a lock held by the test's thread counts as taken. It
// retries every 5 ms for up to 3 s and releases the lock at once. join() makes `took` safe to read
// afterwards.
bool ExplorerFixture::ProbeServerListLock() {
    if (!g_pServerList)
        return false;
    bool took = false;
    std::thread probe([&took] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            if (g_pServerList->Mutex().try_lock()) {
                g_pServerList->Mutex().unlock();
                took = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    probe.join();
    return took;
}

} // namespace velodar::test
