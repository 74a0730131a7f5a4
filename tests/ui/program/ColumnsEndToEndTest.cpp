// The real program under a window manager at its default 800x600 with long
// real values in every list: a peer whose ID has 20 bytes serving a 10 GB
// file with a 100-byte Korean name, small files, a folder eight levels down
// and a slowly served file; alice serving a file slowly to that peer; friends,
// denied users and notes with full IDs. For every list of every page and of
// the dialogs, each column's header section lies inside the list's view, no
// sideways bar shows, the column the rows are read by is at least as wide
// as the window gives it, and no other column is cut while that one has more
// than its width; each is pictured (build/ui-shots/columns-*.png). A second
// run takes the lists people found cramped: my transfers with 30 rows and a
// vertical bar, server operation with a running upload, the notes box with a
// long note, the settings' folder list at its smallest size and maximised,
// and a cut value read whole in its tooltip; then the history dialog with
// Enter. A third run reads what people came for: the category captions as
// drawn, my transfers' numbers whole beside a short 비고, a column sized by
// hand through maximising, the explorer with its tree widened, and the
// friend list's long values. The program reports where its lists' columns
// lie, its plain lists' items and the tooltip on show, through
// VELODAR_LAYOUT_REPORT.

#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/browse/BrowseHistory.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "platform/text/Cp949.h"
#include "support/WaitFor.h"

#include <QString>
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// One list of the report: where it lies and its columns.
struct ReportedList {
    std::string window, name;
    int x = 0, y = 0, width = 0, height = 0, viewport = 0, header = 0;
    bool sideways = false, vertical = false;
    struct Column {
        int index = 0;
        std::string title;
        int left = 0, width = 0, need = 0;
    };
    std::vector<Column> columns;
    bool hasCurrent = false;
    int currentLeft = 0, currentEnd = 0;
};

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

std::vector<ReportedList> ParseReport(const std::string& text) {
    std::vector<ReportedList> lists;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("list ", 0) == 0) {
            const auto f = Split(line.substr(5), '|');
            if (f.size() < 8)
                continue;
            ReportedList l;
            l.window = f[0];
            l.name = f[1];
            l.x = std::atoi(f[2].c_str());
            l.y = std::atoi(f[3].c_str());
            l.width = std::atoi(f[4].c_str());
            l.height = std::atoi(f[5].c_str());
            l.viewport = std::atoi(f[6].c_str());
            l.sideways = f[7] == "1";
            if (f.size() >= 10) {
                l.header = std::atoi(f[8].c_str());
                l.vertical = f[9] == "1";
            }
            lists.push_back(l);
        } else if (line.rfind("col ", 0) == 0 && !lists.empty()) {
            const auto f = Split(line.substr(4), '|');
            if (f.size() < 5)
                continue;
            lists.back().columns.push_back({std::atoi(f[0].c_str()), f[1], std::atoi(f[2].c_str()),
                                            std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
        } else if (line.rfind("current ", 0) == 0 && !lists.empty()) {
            const auto f = Split(line.substr(8), '|');
            if (f.size() < 2)
                continue;
            lists.back().hasCurrent = true;
            lists.back().currentLeft = std::atoi(f[0].c_str());
            lists.back().currentEnd = std::atoi(f[1].c_str());
        }
    }
    return lists;
}

class ColumnsEndToEndTest : public ProgramFixture {
protected:
    void DoubleClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click --repeat 2 --delay 80 1 2>/dev/null");
    }
    // A drag with the left button from a point of the window, in two steps.
    void DragRight(const std::string& windowId, int x, int y, int by) {
        const auto to = [&](int at) {
            return " mousemove --window " + windowId + " " + std::to_string(at) + " " + std::to_string(y);
        };
        Shell("DISPLAY=" + display + " xdotool" + to(x) + " mousedown 1 sleep 0.2" + to(x + by / 2) + " sleep 0.2" +
              to(x + by) + " sleep 0.2 mouseup 1 2>/dev/null");
    }
    // The list of that name as the program reports it once it is shown and
    // holds at least rows rows' worth of need (a column need above its title).
    bool WaitList(const std::string& name, ReportedList* out, const std::string& window = {}, int ms = 15000,
                  bool withColumns = true) {
        return test::WaitFor(
            [&] {
                for (const ReportedList& l : ParseReport(ReadAll(report)))
                    if (l.name == name && (window.empty() || l.window.find(window) != std::string::npos) &&
                        (!withColumns || !l.columns.empty())) {
                        *out = l;
                        return true;
                    }
                return false;
            },
            ms);
    }
    // Every header section inside the view, no sideways scroll bar; the
    // short values (every column but the one rows are read by and the long
    // texts named) read whole; the read-by column gives way for them only
    // down to what its own values need or the floor a name reads at.
    // A list far too small for its values may scroll sideways instead (then
    // only because its columns need more than its width).
    void ExpectShortValuesWhole(const ReportedList& l, const std::string& readBy, int given,
                                const std::set<std::string>& longTexts = {}, bool mayScroll = false) {
        if (mayScroll) {
            int total = 0;
            for (const auto& c : l.columns)
                total += c.width;
            EXPECT_EQ(l.sideways, total > l.viewport) << l.name;
        } else {
            ExpectInView(l, {});
        }
        const ReportedList::Column* name = nullptr;
        for (const auto& c : l.columns)
            if (c.title == readBy)
                name = &c;
        ASSERT_NE(name, nullptr) << l.name << ": no column " << readBy;
        EXPECT_GE(name->width, std::min({given, kNameFloor, name->need}))
            << l.name << " " << readBy << " below the floor a name reads at";
        for (const auto& c : l.columns) {
            if (&c != name && !longTexts.count(c.title)) {
                EXPECT_LE(c.need, c.width) << l.name << " " << c.title << " cut while " << readBy << " has "
                                           << name->width << " px";
            }
        }
    }
    // Every header section inside the view, no sideways scroll bar; the
    // columns named in whole show their rows' values whole.
    void ExpectInView(const ReportedList& l, const std::set<std::string>& whole) {
        EXPECT_FALSE(l.sideways) << l.name << ": a sideways scroll bar";
        for (const auto& c : l.columns) {
            EXPECT_GE(c.left, 0) << l.name << " " << c.title;
            EXPECT_LE(c.left + c.width, l.viewport) << l.name << " " << c.title << " ends past the view";
            if (whole.count(c.title)) {
                EXPECT_LE(c.need, c.width) << l.name << " " << c.title << " cuts a value";
            }
        }
    }
    // The list checked and the window pictured.
    void CheckList(const std::string& windowId, const std::string& name, const std::set<std::string>& whole,
                   const std::string& shot, const std::string& window = {}) {
        CheckAny(windowId, name, shot, window, [&](const ReportedList& l) { ExpectInView(l, whole); });
    }
    // A list the fitter lays out, checked and pictured.
    ReportedList CheckNames(const std::string& windowId, const std::string& name, const std::string& readBy,
                            int given, const std::string& shot, const std::string& window = {},
                            const std::set<std::string>& longTexts = {}) {
        return CheckAny(windowId, name, shot, window,
                        [&](const ReportedList& l) { ExpectShortValuesWhole(l, readBy, given, longTexts); });
    }
    template <typename F>
    ReportedList CheckAny(const std::string& windowId, const std::string& name, const std::string& shot,
                          const std::string& window, F check) {
        ReportedList l;
        EXPECT_TRUE(WaitList(name, &l, window)) << name << "\n" << ReadAll(report);
        if (l.columns.empty())
            return l;
        // Once the rows have come and the list has settled: a running
        // transfer's values change as it goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (!test::WaitFor([&] { return WaitList(name, &l, window, 500) && !l.sideways; }, 5000)) {
            EXPECT_TRUE(WaitList(name, &l, window)) << name;
        }
        check(l);
        // A dialog pictured by its window as it is now (a loaded window
        // manager may have replaced the one first found).
        const std::string now = window.empty() ? windowId : FindWindow("^" + window);
        EXPECT_TRUE(Varied(Shot(now.empty() ? windowId : now, "columns-" + shot + ".png"))) << shot;
        return l;
    }
    // The mouse rests on the first row's cell of a column; true once the
    // report shows the tooltip reading text whole.
    bool TooltipReads(const std::string& windowId, const ReportedList& l, const std::string& title,
                      const std::string& text, int row = 0, int rowHeight = 16) {
        int x = -1;
        for (const auto& c : l.columns)
            if (c.title == title)
                x = l.x + c.left + c.width / 2;
        if (x < 0)
            return false;
        const int y = l.y + l.header + row * rowHeight + rowHeight / 2;
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Away and back: a tooltip comes for a mouse that came to rest.
            Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
                  std::to_string(y + 40) + " 2>/dev/null");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " +
                  std::to_string(x + attempt) + " " + std::to_string(y) + " 2>/dev/null");
            const auto shown = [&] {
                std::istringstream in(ReadAll(report));
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("tooltip ", 0) == 0 && line.find(text) != std::string::npos)
                        return true;
                return false;
            };
            if (test::WaitFor(shown, 4000))
                return true;
        }
        return false;
    }
    void ShowPage(const std::string& id, int page) {
        Click(id, kPageButtonX[page], 34);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    // Alice's stores changed before her program starts.
    template <typename F> void WithAliceStores(F f) {
        const std::string oldHome = std::getenv("VELODAR_HOME") ? std::getenv("VELODAR_HOME") : "";
        setenv("VELODAR_HOME", home.c_str(), 1);
        ASSERT_EQ(g_AppDatabase.Open(home + "/" + kAppDatabaseFile), 1);
        f();
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        if (oldHome.empty())
            unsetenv("VELODAR_HOME");
        else
            setenv("VELODAR_HOME", oldHome.c_str(), 1);
    }

    // Alice logged in, with the whole user list received.
    bool StartListed(CChild& program, std::string* id) {
        return StartLoggedIn(program, id) &&
               test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000);
    }
    // The window manager, and the program told to report its lists.
    bool StartReporting() {
        report = dir.Str() + "/layout.txt";
        extraEnv["VELODAR_LAYOUT_REPORT"] = report;
        return StartWindowManager();
    }
    // The friend manager opened from the main window; its id, or empty.
    // Clicked again while nothing opened: a loaded window manager may still
    // hold the input for the dialog just closed.
    std::string OpenFriendManager(const std::string& id) {
        std::string manager;
        for (int attempt = 0; attempt < 3 && manager.empty(); ++attempt) {
            Click(id, 800 - 64 + 30, 11);
            manager = WaitWindow("^친구 관리", 5000);
        }
        return manager;
    }
    // Stopped downloads from bob in alice's transfer list, before her
    // program starts.
    struct StoppedDownload {
        std::string name;
        long long size;
        std::string reason;
    };
    void AddStoppedDownloads(const std::vector<StoppedDownload>& rows) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/rtfl.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO RTFL VALUES ('bob', ?, '\\s', ?, 0, 0, 1, 8, ?)", -1, &insert,
                                     nullptr),
                  SQLITE_OK);
        for (const StoppedDownload& row : rows) {
            sqlite3_bind_text(insert, 1, row.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, row.size);
            sqlite3_bind_text(insert, 3, row.reason.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    // The tooltip on show as the report gives it: its lines as drawn and its
    // width; false while none shows.
    bool TipBox(int* lines, int* width, int* screenWidth) {
        std::istringstream in(ReadAll(report));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("tipbox ", 0) != 0)
                continue;
            const auto f = Split(line.substr(7), '|');
            if (f.size() < 7)
                return false;
            *width = std::atoi(f[2].c_str());
            *screenWidth = std::atoi(f[4].c_str());
            *lines = std::atoi(f[6].c_str());
            return true;
        }
        return false;
    }

    static constexpr int kNameFloor = 120;
    static constexpr int kPageButtonX[6] = {131, 210, 291, 372, 453, 534};
    static constexpr int kPageTop = 74;
    std::string report;
};

// A column of a reported list by its title; null when it has none.
const ReportedList::Column* ColumnOf(const ReportedList& l, const std::string& title) {
    for (const auto& c : l.columns)
        if (c.title == title)
            return &c;
    return nullptr;
}

// A 20-byte ID, as long as IDs come.
const std::string kLongId = "abcdefghijklmnopqrst";
// 50 Hangul syllables: 100 bytes on the wire.
std::string LongKoreanName() {
    std::string name;
    const char* syllables[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차"};
    for (int i = 0; i < 50; ++i)
        name += syllables[i % 10];
    return name + ".avi";
}

} // namespace

TEST_F(ColumnsEndToEndTest, EveryListsColumnsAreInViewAtTheDefaultSizeWithLongValues) {
    ASSERT_TRUE(StartReporting());
    // Points enough for a 10 GB download.
    service.AddUser(kLongId, "pw3", 200000);

    // The peer's shares: a 10 GB file with a long Korean name and small
    // files in z, a folder eight levels deep in a, a 9 MB file served slowly.
    nodetest::NodeProcess peer;
    const std::string peerHome = dir.Str() + "/peer";
    fs::path deep = fs::path(peerHome) / "a";
    for (int level = 1; level <= 8; ++level)
        deep /= "level" + std::to_string(level);
    fs::create_directories(deep);
    std::ofstream(deep / "melody-deep.mp3") << "melody";
    fs::create_directories(fs::path(peerHome) / "z");
    const std::uintmax_t bigSize = 10ull * 1024 * 1024 * 1024;
    const std::string bigName = LongKoreanName();
    {
        std::ofstream(fs::path(peerHome) / "z" / bigName);
        fs::resize_file(fs::path(peerHome) / "z" / bigName, bigSize);
    }
    std::ofstream(fs::path(peerHome) / "z" / "small.txt") << std::string(1099, 'x');
    std::ofstream(fs::path(peerHome) / "z" / "middle.dat") << std::string(123456, 'y');
    const std::uintmax_t slowSize = 9ull * 1024 * 1024;
    {
        std::ofstream(fs::path(peerHome) / "z" / "slow-melody.bin");
        fs::resize_file(fs::path(peerHome) / "z" / "slow-melody.bin", slowSize);
    }
    const auto p = service.Ports();
    ASSERT_TRUE(peer.Start({"--home", peerHome, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                            "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                            "--auth-port", std::to_string(p.auth), "--poll-ms", "2", "--accept-poll-ms", "20"}));
    fs::create_directories(peerHome + "/down");
    for (const std::string& cmd : std::vector<std::string>{"set ServerName " + kLongId, "set AUTOPORT 1",
                                                           "set LimitSpeed 10", "share add a " + peerHome + "/a",
                                                           "share add z " + peerHome + "/z",
                                                           "set DownloadPath " + peerHome + "/down"})
        ASSERT_EQ(peer.Command(cmd).rfind("ok", 0), 0u) << cmd;
    ASSERT_EQ(peer.Command("connect " + kLongId + " pw3"), "ok connect " + kLongId);
    ASSERT_FALSE(peer.WaitFor("event listdone", 10000).empty());
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const std::string r = peer.Command("index");
            return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
        },
        10000));
    // Servers whose owners have IDs of 10 Hangul syllables and slow pings.
    for (int i = 0; i < 30; ++i) {
        testservice::ServerRecord r;
        r.category = 0;
        // On the wire in the system's code page, 20 bytes.
        ASSERT_TRUE(Utf8ToCp949("가나다라마바사아자" + std::to_string(i % 10) + "x", &r.userId));
        r.title = "A title as long as titles come, fifty bytes: " + std::to_string(i);
        r.title.resize(50, 'x');
        r.ipv4 = 0x7F000001;
        r.tcpPort = 9;
        r.ping = 12345;
        service.List().AddListedServer(r);
    }
    // And one whose owner's ID is 20 Latin bytes, wider than its column.
    {
        testservice::ServerRecord r;
        r.category = 0;
        r.userId = "ABCDEFGHIJKLMNO00000";
        r.title = "a short title";
        r.ipv4 = 0x7F000001;
        r.tcpPort = 9;
        r.ping = 12345;
        service.List().AddListedServer(r);
    }

    PrepareAlice();
    // Alice serves slowly, logs finished transfers, and knows full IDs.
    std::ofstream(home + "/share/served-slowly.bin").close();
    fs::resize_file(home + "/share/served-slowly.bin", slowSize);
    std::ofstream(home + "/share/served-big.bin").close();
    fs::resize_file(home + "/share/served-big.bin", bigSize);
    WithAliceStores([&] {
        g_AppDatabase.SetLimitSpeed(10);
        g_AppDatabase.SetTransCompleteSave(1);
        bool exists = false;
        g_AppDatabase.AddFriend(&exists, kLongId, "a friend's description as long as they come: fifty");
        g_AppDatabase.AddFriend(&exists, "가나다라마바사아자차", "열 글자 아이디");
        g_AppDatabase.AddBlackList(&exists, "zyxwvutsrqponmlkjihg", "denied");
    });
    CChild program;
    std::string id;
    ASSERT_TRUE(StartListed(program, &id));
    // The friend manager's two lists and the settings' folder and rights
    // lists, first, while no other window stands in the way.
    const std::string manager = OpenFriendManager(id);
    if (!manager.empty()) {
        CheckNames(manager, "userList", "설명", 130, "friends", "친구 관리");
        Click(FindWindow("^친구 관리"), 130, 24);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        CheckNames(manager, "userList", "설명", 130, "denied", "친구 관리");
        EXPECT_TRUE(WmCloseUntilGone("친구 관리"));
    } else {
        ADD_FAILURE() << "the friend manager did not open";
    }
    std::string settings;
    for (int attempt = 0; attempt < 3 && settings.empty(); ++attempt) {
        Click(id, 800 - 64 + 30, 22 + 11);
        settings = WaitWindow("^환경 설정", 5000);
    }
    if (!settings.empty()) {
        CheckNames(settings, "folderList", "위치", 100, "settings-folders", "환경 설정", {"설명"});
        CheckNames(settings, "rightsList", "설명", 95, "settings-rights", "환경 설정");
        EXPECT_TRUE(WmCloseUntilGone("환경 설정"));
    } else {
        ADD_FAILURE() << "the settings dialog did not open";
    }


    // A note from the peer opens the notes box.
    EXPECT_EQ(peer.Command("note alice 쪽지 내용이 아주 길어서 목록의 칸에 다 들어가지 않는 쪽지입니다").rfind("ok", 0), 0u);
    const std::string notes = WaitWindow("쪽지함");
    if (!notes.empty()) {
        CheckNames(notes, "noteList", "내용", 180, "notes", "쪽지함");
        EXPECT_TRUE(WmCloseUntilGone("쪽지함"));
    } else {
        ADD_FAILURE() << "the notes box did not open";
    }

    // The explorer: the root view, the folder with the big file, then eight
    // levels down a.
    ShowPage(id, 3);
    Click(id, 42 + 50, kPageTop + 13);
    TypeText(id, kLongId);
    Click(id, 146 + 32, kPageTop + 13);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "서버를 탐색합니다."); }, 10000));
    CheckNames(id, "entryList", "폴더", 170, "explorer-root", {}, {"설명"});
    const int firstRow = kPageTop + 52 + 24 + 8;
    const int listX = 216 + 3 + 60;
    // z sorts after a: the second row.
    DoubleClick(id, listX, firstRow + 16);
    ReportedList folder;
    ASSERT_TRUE(test::WaitFor(
        [&] { return WaitList("entryList", &folder, {}, 500) && !folder.columns.empty() && folder.columns[0].title == "이름"; },
        10000));
    CheckNames(id, "entryList", "이름", 350, "explorer-folder");
    // Up, into a and down its eight levels: ".." and one folder each time.
    Click(id, 154 + 40, kPageTop + 26 + 13);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    DoubleClick(id, listX, firstRow);
    for (int level = 0; level < 8; ++level) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        DoubleClick(id, listX, firstRow + 16);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ReportedList tree;
    // The current folder is "level8", and its name shows whole beside its
    // icon, clear of the vertical scroll bar.
    ASSERT_TRUE(test::WaitFor(
        [&] { return WaitList("folderTree", &tree, {}, 500, false) && tree.hasCurrent && tree.currentEnd > 0; }, 10000));
    EXPECT_GE(tree.currentLeft, 0);
    EXPECT_LE(tree.currentEnd, tree.viewport) << "the current folder's name runs under the scroll bar";
    ASSERT_FALSE(tree.columns.empty());
    EXPECT_GE(tree.columns[0].left + tree.columns[0].width, tree.currentEnd) << "the name is clipped by its column";
    EXPECT_TRUE(Varied(Shot(id, "columns-explorer-deep-tree.png")));

    // The search: the answers carry the long name, the 10 GB size and the
    // 20-byte ID.
    ShowPage(id, 2);
    Click(id, 160, kPageTop + 13);
    TypeText(id, "melody");
    Key(id, "Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    CheckNames(id, "resultList", "파일명", 290, "search", {}, {"경로"});

    // The owners' IDs whole, the 20-byte Latin one included: the title
    // gives the room its titles do not use.
    ShowPage(id, 1);
    ExpectInView(CheckNames(id, "serverList", "제목", 300, "servers"), {"운영자", "Ping", "개설시간"});

    // The peer takes alice's file, slowly, once its list holds her server.
    std::string asked;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            asked = peer.Command("download alice " + std::to_string(slowSize) + " \\s served-slowly.bin");
            if (asked.rfind("ok", 0) == 0)
                return true;
            peer.Command("list");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        },
        15000))
        << asked;

    // Alice's downloads: the 10 GB file (its price is more than her points:
    // the row stays with the reason) and the slow one, running.
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::uintmax_t>>{{bigName, bigSize},
                                                                                      {"slow-melody.bin", slowSize}}) {
        CChild second;
        ASSERT_TRUE(StartProgram(second, {"vel://|file|" + kLongId + "|\\z|" + name + "|" + std::to_string(size) + "|/"}));
        EXPECT_EQ(second.Wait(15000), 1);
    }

    // My transfers: the slow download running, the big one refused. Its row
    // selected, then the focus elsewhere: the selection stays marked.
    ShowPage(id, 4);
    // Both slow transfers running for a few seconds, so their speeds show.
    EXPECT_TRUE(test::WaitFor([&] { return peer.Command("queue").find("alice 1 1 ") != std::string::npos; }, 20000))
        << peer.Command("queue");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // The 10 GB size and the running speed whole: 비고 and the name give
    // the room they do not use.
    ExpectInView(CheckNames(id, "transferList", "파일명", 120, "my-transfers", {}, {"비고"}), {"속도", "크기", "전송량"});
    ReportedList mine;
    ASSERT_TRUE(WaitList("transferList", &mine));
    Click(id, mine.x + 40, mine.y + 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The focus moves on to the next control.
    Key(id, "Tab");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const QImage selectedShot = Shot(id, "columns-my-transfers-selected-unfocused.png");
    int marked = 0;
    for (int y = mine.y; y < mine.y + 80 && y < selectedShot.height(); ++y)
        for (int x = mine.x + 100; x < mine.x + 200 && x < selectedShot.width(); ++x)
            if (selectedShot.pixelColor(x, y) == QColor(210, 219, 231))
                ++marked;
    EXPECT_GT(marked, 200) << "the selected row lost its colours with the focus";

    ShowPage(id, 5);
    // The 20-byte ID whole beside the running upload's numbers.
    ExpectInView(CheckNames(id, "servedList", "파일명", 120, "server-operation"), {"아이디", "속도", "크기", "전송량"});

    // The event log below every page.
    CheckList(id, "logList", {"시간"}, "log");

    // The completed transfers, with the file alice served once it is done.
    EXPECT_TRUE(test::WaitFor([&] { return peer.Command("queue").find("alice 1 16 ") != std::string::npos; }, 40000))
        << peer.Command("queue");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Click(id, 341 + 50, kPageTop + 26 + 13);
    std::string dialog = WaitWindow("전송 완료된 목록");
    if (!dialog.empty()) {
        CheckNames(dialog, "completeList", "파일명", 120, "completed-transfers", "전송 완료된 목록");
        Key(dialog, "Escape");
        EXPECT_TRUE(WmCloseUntilGone("전송 완료된 목록"));
    } else {
        ADD_FAILURE() << "the completed-transfers dialog did not open";
    }

    // The peer takes a 10 GB file: server operation shows its size and the
    // 20-byte ID whole, the name gives way.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            asked = peer.Command("download alice " + std::to_string(bigSize) + " \\s served-big.bin");
            return asked.rfind("ok", 0) == 0;
        },
        15000))
        << asked;
    ShowPage(id, 5);
    ReportedList served;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const ReportedList::Column* size = nullptr;
            // The 10 GB size is wider than the column's 80 pixels.
            return WaitList("servedList", &served, {}, 500) && (size = ColumnOf(served, "크기")) && size->need > 80;
        },
        20000))
        << ReadAll(report);
    // Every value whole: at 800x600 that is more than the list's width once
    // the name is down to what it needs, so the list scrolls sideways.
    CheckAny(id, "servedList", "server-operation-10gb", {}, [&](const ReportedList& l) {
        ExpectShortValuesWhole(l, "파일명", 120, {}, true);
        for (const char* whole : {"아이디", "크기", "전송량"}) {
            const auto* c = ColumnOf(l, whole);
            ASSERT_NE(c, nullptr) << whole;
            EXPECT_LE(c->need, c->width) << whole;
        }
    });
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    peer.Quit();
}


// The lists people found cramped, each at the size it opens under a window
// manager at 800x600: the name column at least at its width, no sideways
// bar, and a value that does not fit read whole in its tooltip.
TEST_F(ColumnsEndToEndTest, TheNameColumnKeepsItsRoomAndACutValueReadsWholeInItsTooltip) {
    ASSERT_TRUE(StartReporting());
    nodetest::NodeProcess bob;
    ASSERT_TRUE(StartBob(bob, dir.Str() + "/bob"));

    PrepareAlice();
    // A file alice serves slowly, with a name longer than its column.
    const std::string servedName = "served-slowly-to-bob-with-a-name-longer-than-its-column.bin";
    const std::uintmax_t slowSize = 9ull * 1024 * 1024;
    {
        std::ofstream(home + "/share/" + servedName).close();
        fs::resize_file(home + "/share/" + servedName, slowSize);
    }
    // A second shared folder far down, with a short description.
    const std::string deepFolder = home + "/영화와 음악 모음/2026년 여름 휴가에 찍은 사진과 동영상";
    fs::create_directories(deepFolder);
    InAliceSettings([&] {
        g_AppDatabase.SetLimitSpeed(10);
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "여름 휴가", deepFolder, "영화");
        // bob, browsed before.
        std::string entry(kBrowseHistoryEntrySize, '\0');
        entry.replace(0, 3, "bob");
        RegSetBinary(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, entry.data(),
                     static_cast<std::uint32_t>(entry.size()));
    });
    // My transfers: 30 stopped downloads from bob of 16-character names and
    // 10 GB each, the reason they stopped in 비고.
    const std::string reason = "상대방 서버에 접속할 수 없습니다";
    {
        std::vector<StoppedDownload> rows;
        for (int i = 0; i < 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "melody-%02d-ab.mp3", i);
            ASSERT_EQ(std::string(name).size(), 16u);
            rows.push_back({name, 10737418240LL, reason});
        }
        AddStoppedDownloads(rows);
    }
    // Files the illegal-share scan finds: "bad" is a listed word.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/badword.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE badword(oneword TEXT, req TEXT);"
                               "INSERT INTO badword VALUES('bad','X');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    CChild program;
    std::string id;
    ASSERT_TRUE(StartListed(program, &id));

    // The settings' folder list as it opens, at the dialog's smallest size
    // and maximised.
    const std::string settings = OpenSettings();
    if (!settings.empty()) {
        const ReportedList opened = CheckNames(settings, "folderList", "위치", 100, "names-settings-folders", "환경 설정", {"설명"});
        Shell("DISPLAY=" + display + " xdotool windowsize " + settings + " 100 100 2>/dev/null");
        ReportedList small;
        EXPECT_TRUE(test::WaitFor(
            [&] { return WaitList("folderList", &small, "환경 설정", 500) && small.width < opened.width; }, 10000))
            << "the settings dialog did not get smaller";
        // So small, the list scrolls sideways rather than cut a folder's name.
        small = CheckAny(settings, "folderList", "names-settings-folders-smallest", "환경 설정",
                         [&](const ReportedList& l) { ExpectShortValuesWhole(l, "위치", 100, {"설명"}, true); });
        // The places are cut at this size: the first row's reads whole in
        // its tooltip.
        if (const auto* place = ColumnOf(small, "위치"); place && place->need > place->width) {
            EXPECT_TRUE(TooltipReads(FindWindow("^환경 설정"), small, "위치", home + "/share", 0, 14))
                << "a cut place has no tooltip with the whole text";
        }
        // The mouse away again, so no tooltip stands in the next pictures.
        Shell("DISPLAY=" + display + " xdotool mousemove 0 0 2>/dev/null");
        WmMaximise(FindWindow("^환경 설정"), true);
        ReportedList big;
        EXPECT_TRUE(test::WaitFor(
            [&] { return WaitList("folderList", &big, "환경 설정", 500) && big.width > opened.width + 100; }, 10000))
            << "the settings dialog was not maximised";
        big = CheckNames(settings, "folderList", "위치", 100, "names-settings-folders-maximised", "환경 설정", {"설명"});
        // The room the window gained went to the place; the description
        // keeps no empty room.
        const auto* place = ColumnOf(big, "위치");
        const auto* openedPlace = ColumnOf(opened, "위치");
        const auto* note = ColumnOf(big, "설명");
        ASSERT_TRUE(place && openedPlace && note);
        EXPECT_GE(place->width, openedPlace->width + (big.viewport - opened.viewport))
            << "maximised, the place did not take the room the list gained";
        EXPECT_EQ(place->left + place->width + note->width, big.viewport) << "room left over";
        EXPECT_LE(note->width, std::max(50, note->need + 2)) << "the description holds empty room";
        EXPECT_TRUE(WmCloseUntilGone("환경 설정"));
    } else {
        ADD_FAILURE() << "the settings dialog did not open";
    }

    // bob takes the slow file: a running upload on the server operation page.
    std::string asked;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            asked = bob.Command("download alice " + std::to_string(slowSize) + " \\s " + servedName);
            if (asked.rfind("ok", 0) == 0)
                return true;
            bob.Command("list");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        },
        15000))
        << asked;

    // A note of 40 syllables opens the notes box.
    std::string note;
    const char* syllables[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차"};
    for (int i = 0; i < 40; ++i)
        note += syllables[i % 10];
    EXPECT_EQ(bob.Command("note alice " + note).rfind("ok", 0), 0u);
    const std::string notes = WaitWindow("쪽지함");
    // And a note of 50 characters, narrower than a reading width.
    const std::string fifty = "가나다라마바사아자차가나다라마 read whole on one line, 35 chars!!";
    ASSERT_EQ(QString::fromStdString(fifty).size(), 50);
    EXPECT_EQ(bob.Command("note alice " + fifty).rfind("ok", 0), 0u);
    if (!notes.empty()) {
        ReportedList l;
        EXPECT_TRUE(test::WaitFor(
            [&] { return WaitList("noteList", &l, "쪽지함", 500) && ReadAll(report).find("|noteList|1|2\n") != std::string::npos; },
            15000))
            << ReadAll(report);
        l = CheckNames(notes, "noteList", "내용", 180, "names-notes", "쪽지함");
        const bool firstIsLong = TooltipReads(FindWindow("쪽지함"), l, "내용", note, 0) ||
                                 TooltipReads(FindWindow("쪽지함"), l, "내용", note, 1);
        EXPECT_TRUE(firstIsLong) << "the cut note has no whole tooltip";
        // The 50-character note's tooltip: one line, inside the screen.
        if (const auto* text = ColumnOf(l, "내용"); text && text->need > text->width) {
            EXPECT_TRUE(TooltipReads(FindWindow("쪽지함"), l, "내용", fifty, 0) ||
                        TooltipReads(FindWindow("쪽지함"), l, "내용", fifty, 1))
                << "the 50-character note has no whole tooltip";
            int lines = 0, width = 0, screen = 0;
            EXPECT_TRUE(TipBox(&lines, &width, &screen)) << ReadAll(report);
            EXPECT_EQ(lines, 1) << "a 50-character line wraps in a tooltip " << width << " px wide";
            EXPECT_LE(width, screen);
            EXPECT_TRUE(Varied(Shot(FindWindow("쪽지함"), "columns-notes-fifty-tooltip.png")));
            ScreenShot("columns-notes-fifty-tooltip-screen.png");
            Shell("DISPLAY=" + display + " xdotool mousemove 0 0 2>/dev/null");
        }
        EXPECT_TRUE(WmCloseUntilGone("쪽지함"));
    } else {
        ADD_FAILURE() << "the notes box did not open";
    }

    // My transfers: 30 rows, a vertical bar, no sideways one; the reason
    // cut in 비고 reads whole in its tooltip.
    ShowPage(id, 4);
    {
        const ReportedList l = CheckNames(id, "transferList", "파일명", 120, "names-my-transfers", {}, {"비고"});
        EXPECT_TRUE(l.vertical) << "30 rows and no vertical bar";
        EXPECT_TRUE(TooltipReads(id, l, "비고", reason)) << "the cut reason has no whole tooltip";
        if (const auto* size = ColumnOf(l, "크기"); size && size->need > size->width) {
            EXPECT_TRUE(TooltipReads(id, l, "크기", "10,737,418,240"));
        }
    }

    // Server operation while bob's download runs.
    ShowPage(id, 5);
    // Running, or already done when the steps before took their time: the
    // row stays either way.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const std::string queue = bob.Command("queue");
            return queue.find("alice 1 1 ") != std::string::npos || queue.find("alice 1 16 ") != std::string::npos;
        },
        20000))
        << bob.Command("queue");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    {
        const ReportedList l = CheckNames(id, "servedList", "파일명", 120, "names-server-operation");
        EXPECT_TRUE(TooltipReads(id, l, "파일명", servedName)) << "the cut upload's name has no whole tooltip";
    }

    // The illegal-share scan, of files that come now: the names whole, the
    // paths widen only once they do, a cut path reads whole in a tooltip
    // that is one line unless it is wider than a reading width.
    std::ofstream(home + "/share/bad porn (watch) 2026.avi") << "x";
    std::ofstream(deepFolder + "/bad porn (wa).avi") << "x";
    if (const std::string scanSettings = OpenSettings(); !scanSettings.empty()) {
        Click(scanSettings, 620, 107);
        const std::string scan = WaitWindow("^불법 공유 자료 확인$", 10000);
        if (!scan.empty()) {
            ReportedList findings;
            for (int attempt = 0; attempt < 5; ++attempt) {
                Click(FindWindow("^불법 공유 자료 확인$"), 330, 298);
                if (test::WaitFor(
                        [&] {
                            return WaitList("findings", &findings, "불법 공유", 500) &&
                                   ReadAll(report).find("first bad porn") != std::string::npos;
                        },
                        4000))
                    break;
            }
            const ReportedList l = CheckNames(FindWindow("^불법 공유 자료 확인$"), "findings", "파일명", 100, "scan",
                                              "불법 공유 자료 확인", {"경로"});
            const auto* name = ColumnOf(l, "파일명");
            const auto* place = ColumnOf(l, "경로");
            ASSERT_TRUE(name && place) << ReadAll(report);
            EXPECT_LE(name->need, name->width) << "a name is cut";
            if (place->width > place->need) {
                EXPECT_GE(name->width, name->need) << "the path took room the names need";
            }
            if (place->need > place->width) {
                EXPECT_TRUE(TooltipReads(FindWindow("^불법 공유 자료 확인$"), l, "경로", home, 0, 16))
                    << "a cut path has no whole tooltip";
                int lines = 0, width = 0, screen = 0;
                EXPECT_TRUE(TipBox(&lines, &width, &screen)) << ReadAll(report);
                EXPECT_TRUE(lines == 1 || width >= std::max(400, screen / 2) * 9 / 10)
                    << "a path's tooltip wraps at " << width << " px in " << lines << " lines";
                Shot(FindWindow("^불법 공유 자료 확인$"), "columns-scan-path-tooltip.png");
                Shell("DISPLAY=" + display + " xdotool mousemove 0 0 2>/dev/null");
            }
            EXPECT_TRUE(WmCloseUntilGone("불법 공유 자료 확인"));
        } else {
            ADD_FAILURE() << "the illegal-share scan did not open";
        }
        EXPECT_TRUE(WmCloseUntilGone("환경 설정"));
    } else {
        ADD_FAILURE() << "the settings dialog did not open again";
    }

    // The history dialog: its first row is the selected one, and Enter
    // browses it.
    ShowPage(id, 3);
    std::string history;
    for (int attempt = 0; attempt < 3 && history.empty(); ++attempt) {
        Click(id, 296 + 20, kPageTop + 4 + 9);
        history = WaitWindow("^히스토리 관리", 5000);
    }
    if (!history.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(Varied(Shot(FindWindow("^히스토리 관리"), "names-history.png")));
        Key(FindWindow("^히스토리 관리"), "Return");
        EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^히스토리 관리").empty(); }, 10000))
            << "Enter left the history dialog open";
        EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "서버를 탐색합니다."); }, 10000))
            << "Enter browsed nothing\n" << LogText(home + "/Log");
        EXPECT_FALSE(LogHas(home + "/Log", "아이디를 입력하시고")) << "Enter closed the dialog with no ID";
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Shot(id, "names-history-browsed.png");
    } else {
        ADD_FAILURE() << "the history dialog did not open";
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

namespace {

// The items of a plain list as the program reports them drawn.
std::vector<std::string> ReportedItems(const std::string& report, const std::string& name) {
    std::vector<std::string> items;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("item ", 0) != 0)
            continue;
        const auto f = Split(line.substr(5), '|');
        if (f.size() >= 4 && f[1] == name)
            items.push_back(f[3]);
    }
    return items;
}

int Sum(const ReportedList& l) {
    int total = 0;
    for (const auto& c : l.columns)
        total += c.width;
    return total;
}

} // namespace

// What people came to read, at 800x600: the server list's categories with
// the tab of their captions; my transfers with a running download, a 10 GB
// row and 25 rows, where the numbers read whole while 비고 holds only short
// texts; a column widened by hand, then the window maximised; the friend
// list with a 20-letter ID and a 50-character description.
TEST_F(ColumnsEndToEndTest, NumbersReadWholeWhileAnotherColumnHasRoom) {
    ASSERT_TRUE(StartReporting());
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    // bob serves a file below the price limit, slowly, so it runs a while.
    const std::uintmax_t slowSize = 9ull * 1024 * 1024;
    {
        std::ofstream(bobHome + "/share/slow-download.bin").close();
        fs::resize_file(bobHome + "/share/slow-download.bin", slowSize);
    }
    ASSERT_EQ(bob.Command("set LimitSpeed 10").rfind("ok", 0), 0u);

    PrepareAlice();
    const std::string description = "a friend's description as long as they come: fifty";
    ASSERT_EQ(description.size(), 50u);
    WithAliceStores([&] {
        bool exists = false;
        g_AppDatabase.AddFriend(&exists, kLongId, description);
    });
    // 24 stopped downloads, one of them 10 GB; 비고 holds nothing or "완료".
    {
        std::vector<StoppedDownload> rows;
        for (int i = 0; i < 24; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "tune-%02d.mp3", i);
            rows.push_back({name, i == 0 ? 10737418240LL : 1000 + i, i % 2 ? "완료" : ""});
        }
        AddStoppedDownloads(rows);
    }
    CChild program;
    std::string id;
    ASSERT_TRUE(StartListed(program, &id));

    // The friend list: the ID and the description whole as the dialog opens.
    const std::string manager = OpenFriendManager(id);
    if (!manager.empty()) {
        ReportedList friends;
        EXPECT_TRUE(test::WaitFor(
            [&] { return WaitList("userList", &friends, "친구 관리", 500) && !friends.columns.empty() &&
                         friends.columns[0].need > 100; },
            10000))
            << ReadAll(report);
        CheckList(manager, "userList", {"사용자 ID", "설명"}, "whole-friends", "친구 관리");
        EXPECT_TRUE(WmCloseUntilGone("친구 관리"));
    } else {
        ADD_FAILURE() << "the friend manager did not open";
    }

    // The server list's categories: "동영상\t(0)" drawn with the tab's gap.
    ShowPage(id, 1);
    std::vector<std::string> captions;
    EXPECT_TRUE(test::WaitFor([&] { return (captions = ReportedItems(ReadAll(report), "categories")).size() == 6; },
                              10000))
        << ReadAll(report);
    const char* names[] = {"동영상", "이미지", "음악", "유틸", "게임", "기타"};
    for (size_t c = 0; c < captions.size() && c < 6; ++c) {
        EXPECT_EQ(captions[c].rfind(std::string(names[c]) + "\t(", 0), 0u) << captions[c];
        EXPECT_EQ(captions[c].find("\xEF\xBF\xBD"), std::string::npos) << "a mark in " << captions[c];
    }
    EXPECT_TRUE(Varied(Shot(id, "whole-servers.png")));

    // A download from bob, running; 25 rows and a vertical bar.
    {
        CChild second;
        ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\s|slow-download.bin|" + std::to_string(slowSize) + "|/"}));
        EXPECT_EQ(second.Wait(15000), 1);
    }
    ShowPage(id, 4);
    ReportedList mine;
    // Running a few seconds: a speed like "781.3k" shows.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const ReportedList::Column* speed = nullptr;
            return WaitList("transferList", &mine, {}, 500) && (speed = ColumnOf(mine, "속도")) && speed->need > 40;
        },
        20000))
        << ReadAll(report);
    {
        const ReportedList l = CheckNames(id, "transferList", "파일명", 120, "whole-my-transfers", {}, {"비고"});
        EXPECT_TRUE(l.vertical) << "25 rows and no vertical bar";
        for (const char* number : {"속도", "크기", "전송량", "남은시간"}) {
            const auto* c = ColumnOf(l, number);
            ASSERT_NE(c, nullptr) << number;
            EXPECT_LE(c->need, c->width) << number << " cut while 비고 holds short texts";
        }
        const auto* name = ColumnOf(l, "파일명");
        ASSERT_NE(name, nullptr);
        EXPECT_GE(name->width, std::min(kNameFloor, name->need));
        mine = l;
    }

    // 크기 widened by hand, 60 pixels: it stays, no other column is cut or
    // pressed below its values, the list scrolls sideways if it must.
    const auto* size = ColumnOf(mine, "크기");
    ASSERT_NE(size, nullptr);
    const int handWidth = size->width + 60;
    DragRight(id, mine.x + size->left + size->width - 1, mine.y + mine.header / 2, 60);
    ReportedList hand;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const ReportedList::Column* c = nullptr;
            return WaitList("transferList", &hand, {}, 500) && (c = ColumnOf(hand, "크기")) &&
                   std::abs(c->width - handWidth) <= 2;
        },
        10000))
        << ReadAll(report);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(WaitList("transferList", &hand));
    for (const auto& c : hand.columns)
        EXPECT_LE(c.need, c.width) << c.title << " pressed below its values by the hand-sized column";
    EXPECT_GE(ColumnOf(hand, "파일명")->width, std::min(kNameFloor, ColumnOf(hand, "파일명")->need));
    EXPECT_TRUE(Varied(Shot(id, "whole-hand-sized.png")));

    // Maximised: the hand-sized column stays, the name takes the room.
    Shell("DISPLAY=" + display + " xdotool mousemove 0 0 2>/dev/null");
    WmMaximise(id, true);
    ReportedList big;
    EXPECT_TRUE(test::WaitFor(
        [&] { return WaitList("transferList", &big, {}, 500) && big.width > hand.width + 200; }, 10000))
        << "the window was not maximised";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(WaitList("transferList", &big));
    EXPECT_NEAR(ColumnOf(big, "크기")->width, handWidth, 2) << "the hand-sized column moved";
    EXPECT_EQ(Sum(big), big.viewport) << "room left blank in the maximised list";
    EXPECT_FALSE(big.sideways);
    // The others back at their widths first, the name takes the rest.
    EXPECT_GE(ColumnOf(big, "파일명")->width,
              ColumnOf(hand, "파일명")->width + (big.viewport - std::max(hand.viewport, Sum(hand))) / 2)
        << "the name did not take the room the window gained";
    EXPECT_TRUE(Varied(Shot(id, "whole-hand-sized-maximised.png")));
    WmMaximise(id, false);
    ReportedList restored;
    EXPECT_TRUE(test::WaitFor(
        [&] { return WaitList("transferList", &restored, {}, 500) && restored.width < big.width - 200; }, 10000))
        << "the window was not restored";

    // The explorer in bob's share, its tree widened by 300 pixels: the name
    // gives way down to the floor a name reads at, 종류 and 크기(byte) read
    // whole.
    ShowPage(id, 3);
    Click(id, 42 + 50, kPageTop + 13);
    TypeText(id, "bob");
    Click(id, 146 + 32, kPageTop + 13);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "서버를 탐색합니다."); }, 10000));
    ReportedList folder;
    for (int attempt = 0; attempt < 3 && !(folder.columns.size() == 3 && folder.columns[0].title == "이름");
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        DoubleClick(id, 216 + 3 + 60, kPageTop + 52 + 24 + 8);
        test::WaitFor([&] { return WaitList("entryList", &folder, {}, 500) && folder.columns[0].title == "이름"; },
                      5000);
    }
    ASSERT_EQ(folder.columns.size(), 3u) << ReadAll(report);
    ReportedList tree;
    ASSERT_TRUE(WaitList("folderTree", &tree, {}, 5000, false));
    DragRight(id, (tree.x + tree.width + folder.x) / 2, folder.y + 100, 300);
    ReportedList narrow;
    EXPECT_TRUE(test::WaitFor(
        [&] { return WaitList("entryList", &narrow, {}, 500) && narrow.width <= folder.width - 290; }, 10000))
        << "the tree was not widened\n" << ReadAll(report);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(WaitList("entryList", &narrow));
    ExpectShortValuesWhole(narrow, "이름", 350, {}, true);
    for (const char* whole : {"종류", "크기(byte)"}) {
        const auto* c = ColumnOf(narrow, whole);
        ASSERT_NE(c, nullptr) << whole;
        EXPECT_LE(c->need, c->width) << whole << " cut with the tree widened";
    }
    EXPECT_TRUE(Varied(Shot(id, "whole-explorer-tree-widened.png")));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}
