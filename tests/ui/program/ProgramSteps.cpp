/*
 * Shared end-to-end steps: a fixture that serves HTML pages from a loopback test server, points
 * alice's settings at it, starts her program logged in and finds its main window through xdotool,
 * plus free helpers that write bob's shared files and seed or count rows of alice's "rtfl.db" with
 * sqlite3. StartWeb brings up the window manager and routes before StartAliceOnWeb runs, which
 * prepares alice, then points her at `web`, then starts the program. PrepareAlice must have run
 * before PointAtWeb or RestoreManyQueue touch her folder.
 */
#include "ui/program/ProgramSteps.h"

#include <signal.h>
#include <sqlite3.h>

#include <QColor>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/update/UpdateVersions.h"
#include "support/WaitFor.h"

namespace velodar::e2e {

test::HttpResponse WebProgramFixture::Html(const std::string& body) {
    test::HttpResponse r = test::HttpResponse::Of(200, body);
    r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    return r;
}

void WebProgramFixture::PointAtWeb() {
    // The write happens inside InAliceSettings, so the host value lands in alice's settings, set
    // to the server's URL with an empty path.
    InAliceSettings([&] { RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, web.Url("").c_str()); });
}

test::HttpResponse WebProgramFixture::ShellScriptFile() {
    test::HttpResponse file = test::HttpResponse::Of(200, "#!/bin/sh\necho owned\n");
    file.headers.push_back({"Content-Type", "application/octet-stream"});
    return file;
}

bool WebProgramFixture::StartWeb(const std::vector<std::pair<std::string, std::string>>& pages) {
    if (!StartWindowManager())
        return false;
    if (!web.Start()) {
        ADD_FAILURE() << "the web server did not start";
        return false;
    }
    for (const auto& [path, html] : pages)
        web.SetRoute(path, Html(html));
    return true;
}

bool WebProgramFixture::StartAliceOnWeb(CChild& program, std::string* id) {
    PrepareAlice();
    // Stops here so an unprepared folder is never pointed at the web or started.
    if (HasFatalFailure())
        return false;
    PointAtWeb();
    if (StartMain(program, id))
        return true;
    ADD_FAILURE() << "the program did not come up logged in\n" << Out();
    return false;
}

std::string WebProgramFixture::Out() { return ReadAll(dir.Str() + "/velodar.out"); }

void WebProgramFixture::Activate(const std::string& windowId) {
    Shell("DISPLAY=" + display + " xdotool windowactivate --sync " + windowId + " 2>/dev/null");
}

int WebProgramFixture::Width(const std::string& windowId) {
    const std::string g = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + windowId);
    const auto at = g.find("WIDTH=");
    // xdotool's --shell output holds lines such as "WIDTH=800"; atoi starts after the six
    // characters of "WIDTH=" and stops at the newline, giving 800. Without the key the width is 0.
    return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + 6);
}

std::string WebProgramFixture::MainWindowId() {
    // Other boxes bear the same title, so only a window at least 600 pixels wide counts as the
    // main one.
    for (const std::string& w : Windows("Build 501"))
        if (Width(w) >= 600)
            return w;
    return {};
}

bool WebProgramFixture::StartMain(CChild& program, std::string* id) {
    // Each poll reassigns *id, so after a timeout *id is left empty.
    return StartLoggedIn(program, id) && test::WaitFor([&] { return !(*id = MainWindowId()).empty(); }, 10000);
}

bool WebProgramFixture::OpenNotesBox(const std::string& mainId) {
    bool notes = false;
    for (int attempt = 0; attempt < 4 && !notes; ++attempt) {
        Click(mainId, 591 + 19, 15 + 19);
        notes = test::WaitFor([&] { return !FindWindow("쪽지함").empty(); }, 4000);
    }
    return notes;
}

void WebProgramFixture::Stop(CChild& program) {
    program.Signal(SIGTERM);
    // A SIGTERM'd program is expected to end with exit code 1.
    EXPECT_EQ(program.Wait(20000), 1);
}

int HomeBlockPixels(const QImage& shot) {
    int blue = 0;
    // Samples every fourth pixel of rows 126 to 405 and columns below 580, at most 70 by 145
    // points, counting those within 11 of 0x44, 0x88 and 0xcc in each channel.
    for (int y = 74 + 52; y < std::min(shot.height(), 74 + 52 + 280); y += 4)
        for (int x = 0; x < std::min(shot.width(), 580); x += 4)
            if (const QColor c = shot.pixelColor(x, y);
                std::abs(c.red() - 0x44) < 12 && std::abs(c.green() - 0x88) < 12 && std::abs(c.blue() - 0xcc) < 12)
                ++blue;
    return blue;
}

std::string ShareRandomFile(const std::string& bobHome, const std::string& name, std::size_t size,
                            unsigned seed) {
    std::string data(size, '\0');
    // A fixed seed gives the same bytes each run; callers compare arrivals against the returned
    // copy.
    std::mt19937 gen(seed);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/" + name, std::ios::binary) << data;
    return data;
}

std::string ManyFileName(int i) {
    char name[32];
    // %04d pads to four digits: 42 gives "m-0042.bin".
    std::snprintf(name, sizeof name, "m-%04d.bin", i);
    return name;
}

void MakeManyFiles(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
        std::ofstream(folder + "/" + ManyFileName(i)) << 'x';
}

void RestoreManyQueue(const std::string& home, const std::string& userId, int count) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home + "/rtfl.db").c_str(), &db), SQLITE_OK);
    // BEGIN and COMMIT put all count inserts into one transaction.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO RTFL VALUES (?1, ?2, '\\s\\many', 1, 0, 0, 1, 8, '')", -1, &insert,
                                 nullptr),
              SQLITE_OK);
    // The user id is bound once; sqlite3_reset keeps bindings, so only ?2 changes per row, and
    // SQLITE_TRANSIENT copies the name, which is destroyed each iteration.
    sqlite3_bind_text(insert, 1, userId.c_str(), -1, SQLITE_TRANSIENT);
    for (int i = 0; i < count; ++i) {
        const std::string name = ManyFileName(i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

int RtflCount(const std::string& home, const std::string& where) {
    sqlite3* db = nullptr;
    // Stays -1 when opening, preparing or stepping fails.
    int count = -1;
    if (sqlite3_open_v2((home + "/rtfl.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to five seconds while the running program holds a lock on the database.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        // The clause is appended as raw SQL, so callers quote their own literals.
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM RTFL WHERE " + where).c_str(), -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // Called even after a failed open, since sqlite3 may still hand back a handle that needs
    // closing.
    sqlite3_close(db);
    return count;
}

} // namespace velodar::e2e
