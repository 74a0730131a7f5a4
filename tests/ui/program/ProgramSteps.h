#pragma once
// Steps that several end-to-end runs take the same way: a program that
// shows the pages of a local web server (the home page, help pages) and is
// driven through its main window, and a large restored download queue of
// one-byte files in bob's folder "many".

#include <QImage>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/HttpTestServer.h"
#include "ui/program/ProgramFixture.h"

namespace velodar::e2e {

// A run whose program's web host is `web` on loopback.
class WebProgramFixture : public ProgramFixture {
protected:
    // A page of HTML, sent as UTF-8.
    static test::HttpResponse Html(const std::string& body);
    // Alice's web host becomes `web` (after PrepareAlice, before the start).
    void PointAtWeb();
    // A shell script sent as a file to download, for a page's script to ask
    // for without a click.
    static test::HttpResponse ShellScriptFile();
    // The window manager, then `web` serving each page (path, HTML). false
    // (with a failure added) when either did not come up.
    bool StartWeb(const std::vector<std::pair<std::string, std::string>>& pages = {});
    // Alice's program folder prepared and pointed at `web`, then her
    // program started, logged in, with its main window in *id. false (with
    // a failure and the program's output added) when it did not come so far.
    bool StartAliceOnWeb(CChild& program, std::string* id);
    // What the program wrote on its output.
    std::string Out();
    // The window manager raises the window and gives it the input.
    void Activate(const std::string& windowId);
    // A window's width (0 when it is not known).
    int Width(const std::string& windowId);
    // The main window among the windows that bear its name (the tray
    // icon's, the login wait's and the program's boxes bear it too): the
    // wide one. Empty when it is not up.
    std::string MainWindowId();
    // StartLoggedIn, then the main window found by MainWindowId in *id.
    bool StartMain(CChild& program, std::string* id);
    // The header's notes button opens the notes box, so the main window
    // answers: clicked again (four times at the most) while no box came, as a
    // loaded display may pass over a click. true when the box came.
    bool OpenNotesBox(const std::string& mainId);
    // The program asked to end as the desktop's log-out does (SIGTERM); it
    // must end with its code 1.
    void Stop(CChild& program);

    test::HttpTestServer web;
};

// How many points of the page area of a main-window picture show the blue
// (#48c) block that the runs' home pages draw; more than 500 mean the page
// is on the screen.
int HomeBlockPixels(const QImage& shot);

// size random bytes (from seed) shared by bob as share/name; the bytes.
std::string ShareRandomFile(const std::string& bobHome, const std::string& name, std::size_t size,
                            unsigned seed);

// The name of the i-th file of bob's folder "many": "m-0042.bin".
std::string ManyFileName(int i);
// count one-byte files ("x"), ManyFileName(0) on, in the folder (made when
// missing).
void MakeManyFiles(const std::string& folder, int count);
// Alice's "rtfl.db" (after PrepareAlice) gets count stopped downloads from
// userId's "\s\many", one for each ManyFileName, in one transaction. A fatal
// failure when it cannot be written.
void RestoreManyQueue(const std::string& home, const std::string& userId, int count);
// Rows of alice's "rtfl.db" that match the WHERE clause (-1 when unreadable).
int RtflCount(const std::string& home, const std::string& where);

} // namespace velodar::e2e
