// The page's commands on a browsed folder, headless: each refusal's own log
// text by path class and rights, the defaults for a share missing from the
// rights cache, the order of the queued downloads and page 4, the bad-word
// stop, the upload through the host's file picker, and the menu commands.
// The reports are fed as the bridge delivers them; the requests are
// recorded (the network side is covered against a real peer elsewhere).

#include "ui/explorer/ExplorerPresenter.h"

#include <gtest/gtest.h>

#include <QIcon>

#include <fstream>
#include <functional>

#include "controls/report/ListSortHelper.h"
#include "engine/badword/BadWordDB.h"
#include "engine/link/Link.h"
#include "engine/session/AccountGlobals.h"
#include "support/ScopedBadWords.h"
#include "support/TempDir.h"
#include "support/qt/RecordingHost.h"

using namespace velodar;

namespace {

// Implements IBrowseRequests by recording each request as one line of text in `sent` rather than
// sending it, so the tests can compare the exact requests and their order; each request returns 0.
class RecordedRequests : public IBrowseRequests {
public:
    int List(const std::string& path) override { return Record("list " + path); }
    int FolderSummary(const std::string& path) override { return Record("summary " + path); }
    int ServerStatus() override { return Record("status"); }
    int FileList(const std::string& folder, const std::string& target) override {
        return Record("filelist " + folder + " " + target);
    }
    // The presenter drops reports whose generation differs from the one it shows, as
    // ReportsOfAnEndedSessionAreDropped proves; tests raise this field to act as if a new session
    // had started.
    std::uint32_t Generation() const override { return generation; }
    bool SessionOpen() const override { return true; }
    // Every recorded request goes through here, so `sent` keeps them in call order, e.g. "list \s"
    // then "summary \s\dir".
    int Record(const std::string& what) {
        sent.push_back(what);
        return 0;
    }
    std::vector<std::string> sent;
    std::uint32_t generation = 0;
};

// Answers every yes/no with no, cancels every folder dialog and ignores notices, while keeping
// each copied text in `copied` for MenuCommands to compare.
class NoUi : public IExplorerUi {
public:
    bool AskYesNo(const std::string&) override { return false; }
    std::optional<std::string> RunFolderDialog(const CFolderDialogInput&) override { return std::nullopt; }
    void ShowNotice(const std::string&) override {}
    void CopyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> copied;
};

// Every test starts with a presenter connected to peer "B" and showing the root listing with four
// shares, all fed synchronously with no network.
class ExplorerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The age is a global that tests lower to hit the adult gate, so SetUp sets it again each
        // time; 30 passes that gate.
        g_nAccountAge = 30;
        // The connected look comes first, as in the prelude of
        // ListingReportsInRunsShowWhatTheyShowOneByOne, which replays the same start in one batch.
        Report(CBrowseReport::ConnectedLook, [](CBrowseReport& r) { r.flag = true; });
        Report(CBrowseReport::Server, [](CBrowseReport& r) {
            r.peerId = "B";
            r.number = 1;
        });
        // Starts the session for ID "B"; the address and port are the same fixed values used by
        // every presenter in this file.
        p.OnBrowseStarting(0x0100007f, 0x3412, "B");
        Root();
    }
    // Reports keep generation 0, which matches requests.generation until a test changes it, so
    // none of them is dropped as stale.
    void Report(CBrowseReport::EKind kind, const std::function<void(CBrowseReport&)>& fill = {}) {
        CBrowseReport r;
        r.kind = kind;
        if (fill)
            fill(r);
        p.OnBrowseReport(r);
    }
    // The root path report carries flag true, while Folder sends false for a folder view. Of the
    // shares, "ro" lacks the download right and "s" the upload right, and "adult" is gated by age,
    // as the tests below show.
    void Root() {
        Report(CBrowseReport::Path, [](CBrowseReport& r) {
            r.flag = true;
            r.path = "\\";
        });
        Share("s", 3);
        Share("ro", 1);
        Share("up", 7);
        Share("adult", 11);
    }
    // The rights bits travel in `number` as an int; ListingsShowTheServerAndBringThePageForward
    // passes 0xFF to check how they widen.
    void Share(const std::string& name, int bits) {
        Report(CBrowseReport::ShareFolder, [&](CBrowseReport& r) {
            r.name = name;
            r.number = bits;
        });
    }
    // A folder listing with a "..", a folder and three files.
    void Folder(const std::string& path) {
        // Each Path report starts a new listing; the entries that follow fill it.
        Report(CBrowseReport::Path, [&](CBrowseReport& r) {
            r.flag = false;
            r.path = path;
        });
        // Type 1 marks a folder row and type 3 a file row, which is how the download tests treat
        // "sub" and the files.
        Entry("..", 0, 1);
        Entry("sub", 0, 1);
        Entry("a.mp3", 1234, 3);
        // The only name with "warez" in it, for ABadWordStopsTheRestOfTheSelection.
        Entry("warez-x.avi", 10, 3);
        Entry("b.txt", 5, 3);
    }
    void Entry(const std::string& name, std::uint64_t size, int type) {
        Report(CBrowseReport::Entry, [&](CBrowseReport& r) {
            r.name = name;
            r.size = size;
            r.number = type;
        });
    }
    // A linear scan by name that returns -1 when no row has it; the const_cast is needed because
    // List() is only offered without const.
    int Row(const std::string& name) const {
        for (int r = 0; r < const_cast<CExplorerPresenter&>(p).List().rowCount(); ++r)
            if (p.RowName(r) == name)
                return r;
        return -1;
    }
    // Swaps the host's record out, so each call returns only what happened since the last one; a
    // bare Calls() throws away older calls such as the "page 3" of a listing.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(host.calls);
        return calls;
    }

    test::RecordingHost host;
    NoUi ui;
    RecordedRequests requests;
    // Declared last because members are built in order of declaration and the presenter takes
    // references to host, ui and requests.
    CExplorerPresenter p{host, ui, &requests};
};

// Builds the text RecordingHost records for a log line, "log <kind> <text>", so the expected lists
// can be written out in full.
std::string Log(int kind, const std::string& text) { return "log " + std::to_string(kind) + " " + text; }

} // namespace

TEST_F(ExplorerCommandsTest, ListingsShowTheServerAndBringThePageForward) {
    EXPECT_EQ(p.Tree().item(0)->text(), QStringLiteral("B의 서버"));
    EXPECT_EQ(p.Tree().item(0)->rowCount(), 4);
    // Sorted inserts: "adult" < "ro" < "s" < "up".
    EXPECT_EQ(p.Tree().item(0)->child(0)->text(), QStringLiteral("adult"));
    EXPECT_EQ(p.Tree().item(0)->child(3)->text(), QStringLiteral("up"));
    EXPECT_EQ(p.List().index(Row("adult"), 2).data().toString().toStdString(), "탐색 다운 ---- 성인 ");
    EXPECT_EQ(p.Rights("adult"), 11);
    EXPECT_TRUE(p.BoardEnabled());
    EXPECT_EQ(p.EditId(), "B");
    Folder("\\s\\sub");
    EXPECT_EQ(p.CurrentPath(), "\\s\\sub");
    // Nothing was drained yet, so one "page 3" comes from the root listing SetUp fed and one from
    // this folder listing.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"page 3", "page 3"}));
    // The tree holds the path, and the listed sub-folder, not "..".
    const QModelIndex current = p.CurrentTreeIndex();
    EXPECT_EQ(current.data(CExplorerPresenter::kNameRole).toString(), QStringLiteral("sub"));
    // The tree node for "sub" gained one child, the "sub" entry of the listing, while ".." was
    // left out.
    EXPECT_EQ(p.Tree().itemFromIndex(current)->rowCount(), 1);
    // An empty folder path: folder columns, nothing after the caption.
    Report(CBrowseReport::Path, [](CBrowseReport& r) { r.path = ""; });
    EXPECT_EQ(p.PathLine(), QStringLiteral("현재 경로 : "));
    EXPECT_EQ(p.List().headerData(0, Qt::Horizontal).toString(), QStringLiteral("이름"));
    // A share whose bits have the top bit set widens as a signed byte.
    Root();
    Share("neg", 0xFF);
    // 0xFF read as a signed byte is -1, so the cached rights come back negative rather than 255.
    EXPECT_EQ(p.Rights("neg"), -1);
    // The session's end empties the page.
    Report(CBrowseReport::NoServer);
    EXPECT_EQ(p.PathLine(), QString::fromUtf8(kExpNoServerText));
    EXPECT_EQ(p.Tree().rowCount(), 0);
    EXPECT_EQ(p.List().rowCount(), 0);
    // Turning the connected look off stops the status timer and disables the board button.
    Report(CBrowseReport::ConnectedLook, [](CBrowseReport& r) { r.flag = false; });
    EXPECT_FALSE(p.StatusTimer().isActive());
    EXPECT_FALSE(p.BoardEnabled());
}

TEST_F(ExplorerCommandsTest, ReportsOfAnEndedSessionAreDropped) {
    CBrowseReport stale;
    stale.kind = CBrowseReport::NoServer;
    stale.generation = 7;
    // Generation 7 is not the 0 that requests reports, so this NoServer must change nothing.
    p.OnBrowseReport(stale);
    EXPECT_EQ(p.Tree().rowCount(), 1) << "a stale report emptied the page";

    // A new session started: the shown one's own end still clears it, its
    // other late reports are dropped, and so is anything of the new one's
    // before it is the current session.
    requests.generation = 1;
    CBrowseReport late;
    late.kind = CBrowseReport::ShareFolder;
    late.name = "late";
    p.OnBrowseReport(late);
    EXPECT_FALSE(p.Rights("late").has_value());
    // Resetting the whole report clears the name left over from the share report, so the next one
    // is a plain ConnectedLook.
    late = {};
    late.kind = CBrowseReport::ConnectedLook;
    p.OnBrowseReport(late);
    EXPECT_FALSE(p.Connected());
    late.kind = CBrowseReport::NoServer;
    p.OnBrowseReport(late);
    // The shown session's generation-0 NoServer still clears the page, even though requests now
    // reports generation 1.
    EXPECT_EQ(p.Tree().rowCount(), 0);
    EXPECT_EQ(p.PathLine(), QString::fromUtf8(kExpNoServerText));
}

TEST_F(ExplorerCommandsTest, GoUpAndDoubleClicks) {
    Folder("\\s\\sub");
    requests.sent.clear();
    // Still in \s\sub, since no answer is fed back: GoUp asks for "\s", ".." asks for "\s" too,
    // and "sub" asks for "\s\sub\sub". After the \s listing, GoUp asks for "\".
    p.GoUp();
    p.OnListDoubleClick(Row(".."));
    p.OnListDoubleClick(Row("sub"));
    Folder("\\s");
    p.GoUp();
    EXPECT_EQ(requests.sent, (std::vector<std::string>{"list \\s", "list \\s", "list \\s\\sub\\sub", "list \\"}));
    Root();
    requests.sent.clear();
    p.OnListDoubleClick(Row("s"));
    g_nAccountAge = 18;
    // At 18 the adult share is refused with a log of kind 2 and no request; at 19 it opens, so the
    // gate is at 19.
    p.OnListDoubleClick(Row("adult"));
    g_nAccountAge = 19;
    p.OnListDoubleClick(Row("adult"));
    EXPECT_EQ(requests.sent, (std::vector<std::string>{"list \\s", "list \\adult"}));
    EXPECT_EQ(Calls().back(), Log(2, kExpAdultFolderLog));
}

// A folder whose path a request cannot carry (260 wire bytes) is not
// opened in silence: the log says why; one byte less opens.
TEST_F(ExplorerCommandsTest, AFolderTooDeepToOpenIsSaidSo) {
    // The child path is parentBytes plus four bytes: 256 gives 260 and opens, 257 gives 261 and is
    // refused with the too-long log, and 300 is refused the same way.
    const struct {
        std::size_t parentBytes; // of "\\s\\xxx..."; "\\sub" adds four
        bool opens;
    } cases[] = {{256, true}, {257, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parentBytes);
        // "\\s\\" is three bytes ("\s\"), so taking 3 off makes the parent exactly parentBytes
        // long.
        const std::string parent = "\\s\\" + std::string(c.parentBytes - 3, 'x');
        Folder(parent);
        requests.sent.clear();
        // Drains the "page 3" of the listing just fed, so only the double click's own calls are
        // compared.
        Calls();
        p.OnListDoubleClick(Row("sub"));
        if (c.opens) {
            EXPECT_EQ(requests.sent, std::vector<std::string>{"list " + parent + "\\sub"});
            EXPECT_EQ(Calls(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(requests.sent, std::vector<std::string>{});
            EXPECT_EQ(Calls(), std::vector<std::string>{Log(4, kExpPathTooLongLog)});
        }
    }
}

TEST_F(ExplorerCommandsTest, DownloadSelectedRefusalsAndOrder) {
    // At the root and on a path that is none.
    Calls();
    p.DownloadSelected({Row("s")});
    Folder("bad\\");
    p.DownloadSelected({Row("a.mp3")});
    Folder("\\ro");
    p.DownloadSelected({Row("a.mp3")});
    // Each refusal logs with kind 4, and each Folder listing between them adds a "page 3": first
    // at the root, then on "bad\", then in "ro", which lacks the download right.
    EXPECT_EQ(Calls(), (std::vector<std::string>{Log(4, kExpRootFolderDownloadLog), "page 3", Log(4, kExpBadPathLog),
                                                 "page 3", Log(4, kExpNoDownloadRightLog)}));

    // Two files: both queued in list order in one request, page 4 once
    // something was queued; a folder row is skipped.
    Folder("\\s");
    Calls();
    // The expected calls pair each queued file with its own "page 4", in the order "download
    // <peer> <folder> <name> <size>".
    p.DownloadSelected({Row("sub"), Row("a.mp3"), Row("b.txt")});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"download B \\s a.mp3 1234", "page 4", "download B \\s b.txt 5",
                                                 "page 4"}));

    // A share missing from the rights cache may be downloaded from.
    Folder("\\unknown\\deep");
    Calls();
    p.DownloadSelected({Row("a.mp3")});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"download B \\unknown\\deep a.mp3 1234", "page 4"}));
    // The menu offers no download of an uncached deeper folder, the button does.
    const CExplorerMenuStates states = p.MenuStates(Row("sub"), {Row("sub")});
    EXPECT_FALSE(states.Of(CMD_EXP_DOWNLOAD).enabled);
    requests.sent.clear();
    p.DownloadSelected({Row("sub")});
    // A folder row chosen on its own asks for that folder's summary instead of queuing, and the
    // request stays pending until a Summary report answers it.
    EXPECT_EQ(requests.sent, std::vector<std::string>{"summary \\unknown\\deep\\sub"});
    EXPECT_TRUE(p.FolderRequestPending());
    EXPECT_TRUE(Calls().empty()) << "a folder row queues nothing";
}

TEST_F(ExplorerCommandsTest, ABadWordStopsTheRestOfTheSelection) {
    // The scoped list holds "warez" only while `words` lives, so later tests see no bad words.
    const test::CScopedBadWords words("warez");
    ASSERT_TRUE(words.IsOpen());
    Folder("\\s");
    Calls();
    p.DownloadSelected({Row("a.mp3"), Row("warez-x.avi"), Row("b.txt")});
    // a.mp3 is queued, the harmful name stops the selection with a log, and b.txt after it is
    // never queued.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"download B \\s a.mp3 1234", "page 4",
                                                 Log(4, HarmfulNameLog("warez-x.avi"))}));
    // A single-row download checks the same name and gives the same log.
    p.DownloadRow(Row("warez-x.avi"));
    EXPECT_EQ(Calls(), std::vector<std::string>{Log(4, HarmfulNameLog("warez-x.avi"))});
}

TEST_F(ExplorerCommandsTest, DownloadRowRefusalsAndAge) {
    Folder("\\adult\\x");
    Calls();
    g_nAccountAge = 17;
    p.OnListDoubleClick(Row("a.mp3"));
    g_nAccountAge = 19;
    p.OnListDoubleClick(Row("a.mp3"));
    Folder("\\ro");
    p.DownloadRow(Row("a.mp3"));
    Folder("x");
    p.DownloadRow(Row("a.mp3"));
    Root();
    Folder("\\");
    p.DownloadRow(Row("a.mp3"));
    // Traced in order: the age-17 double click gives the adult log; age 19 queues a.mp3 with "page
    // 4"; "\ro" lists ("page 3") and lacks the right; "x" lists and gets the bad-request-path log;
    // Root and then "\" list twice, and a download in the root folder is refused.
    EXPECT_EQ(Calls(), (std::vector<std::string>{Log(2, kExpAdultFolderLog),
                                                 "download B \\adult\\x a.mp3 1234", "page 4", "page 3",
                                                 Log(4, kExpNoDownloadRightLog), "page 3",
                                                 Log(4, kExpBadRequestPathLog), "page 3", "page 3",
                                                 Log(4, kExpRootTransferLog)}));
}

TEST_F(ExplorerCommandsTest, UploadThroughTheHostsPicker) {
    test::TempDir dir;
    const std::string file = dir.Str() + "/up.bin";
    std::ofstream(file) << "0123456789";
    const std::string empty = dir.Str() + "/empty.bin";
    std::ofstream(empty) << "";
    // RecordingHost records the picker as "choose-file" followed by its title.
    const std::string pick = "choose-file " + std::string(kExpUploadDialogTitle);

    Folder("\\unknown");
    Calls();
    host.chosenFile = file;
    p.UploadFile();
    // The upload carries the peer, the current folder, the local file and its size, 10 bytes.
    EXPECT_EQ(Calls(), (std::vector<std::string>{pick, "upload B \\unknown " + file + " 10", "page 4"}));
    host.chosenFile = empty;
    p.UploadFile();
    host.chosenFile = std::nullopt;
    p.UploadFile();
    host.chosenFile = dir.Str() + "/missing";
    p.UploadFile();
    // An empty file, a cancelled picker and a missing file each open the picker only, and nothing
    // is uploaded.
    EXPECT_EQ(Calls(), (std::vector<std::string>{pick, pick, pick}));
    Folder("\\s");
    p.UploadFile();
    Folder("");
    // These refusals and listings are drained by the Calls() after Root, so only the root refusal
    // is checked next.
    p.UploadFile();
    Root();
    Calls();
    p.UploadFile();
    // At the root the upload is refused before the picker opens, so no "choose-file" is recorded.
    EXPECT_EQ(Calls(), std::vector<std::string>{Log(4, kExpRootTransferLog)});
}

TEST_F(ExplorerCommandsTest, UploadRefusals) {
    Folder("\\s");
    Calls();
    p.UploadFile();
    Folder("");
    p.UploadFile();
    // Neither refusal opens the picker: "\s" lacks the upload right, and the empty path is refused
    // as invalid.
    EXPECT_EQ(Calls(), (std::vector<std::string>{Log(4, kExpNoUploadRightLog), "page 3", Log(4, kExpInvalidPathLog)}));
}

TEST_F(ExplorerCommandsTest, MenuCommands) {
    Folder("\\s");
    Calls();
    const int file = Row("a.mp3");
    p.RunMenuCommand(CMD_EXP_FRIEND, {file});
    p.RunMenuCommand(CMD_EXP_DENY, {file});
    p.RunMenuCommand(CMD_EXP_NOTE, {file});
    // Friend and deny both go to the host as "friend" with 0 or 1 and the peer ID; a note goes to
    // "B".
    EXPECT_EQ(Calls(), (std::vector<std::string>{"friend 0 B", "friend 1 B", "note 1 B"}));
    p.RunMenuCommand(CMD_EXP_FILE_LINK, {file});
    p.RunMenuCommand(CMD_EXP_FILE_LINK_HTML, {file});
    p.RunMenuCommand(CMD_EXP_FILE_LINK, {Row("sub")});
    p.RunMenuCommand(CMD_EXP_SERVER_LINK, {file});
    p.RunMenuCommand(CMD_EXP_SERVER_LINK_HTML, {file});
    p.RunMenuCommand(CMD_EXP_SERVER_LINK, {});
    // Only four texts are copied: the file link asked for on the "sub" folder row adds nothing,
    // while the server link with no selection still copies.
    EXPECT_EQ(ui.copied, (std::vector<std::string>{MakeFileLink("B", "\\s", "a.mp3", 1234),
                                                   MakeFileLinkHtml("B", "\\s", "a.mp3", 1234), MakeServerLink("B"),
                                                   MakeServerLinkHtml("B")}));
    requests.sent.clear();
    p.RunMenuCommand(CMD_EXP_REFRESH, {});
    p.RunMenuCommand(CMD_EXP_UP, {});
    // Refresh lists the current folder again, and up lists its parent, the root.
    EXPECT_EQ(requests.sent, (std::vector<std::string>{"list \\s", "list \\"}));
    p.Board();
    p.Help();
    // The board address carries the peer's ID as ruid.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"web 게시판 /perboard/comm_list.php?ruid=B",
                                                 "web HELP /help/menual5.php"}));
}

TEST_F(ExplorerCommandsTest, FolderListingIsBoundedAndQueuedOnce) {
    std::vector<CFolderDialogInput> asked;
    // Answers every folder dialog with the local folder "got" and keeps each input, to check which
    // remote folder was offered.
    struct DialogUi : NoUi {
        std::vector<CFolderDialogInput>* asked = nullptr;
        std::optional<std::string> RunFolderDialog(const CFolderDialogInput& input) override {
            asked->push_back(input);
            return std::string("got");
        }
    } dialogUi;
    dialogUi.asked = &asked;
    // A second presenter on the fixture's host and requests, built because this test needs a ui
    // that answers the dialog.
    CExplorerPresenter folder(host, dialogUi, &requests);
    folder.OnBrowseStarting(0x0100007f, 0x3412, "B");
    auto feed = [&](CBrowseReport::EKind kind, const std::function<void(CBrowseReport&)>& fill) {
        CBrowseReport r;
        r.kind = kind;
        fill(r);
        folder.OnBrowseReport(r);
    };
    feed(CBrowseReport::Server, [](CBrowseReport& r) { r.peerId = "B"; });
    feed(CBrowseReport::Path, [](CBrowseReport& r) { r.path = "\\s"; });
    feed(CBrowseReport::Entry, [](CBrowseReport& r) {
        r.name = "dir";
        r.number = 1;
    });
    requests.sent.clear();
    // Row 0 is the only row, the folder "dir", so this asks for its summary.
    folder.DownloadSelected({0});
    feed(CBrowseReport::Summary, [](CBrowseReport& r) {
        r.path = "\\s\\dir";
        r.current = 2;
        r.limit = 1;
        r.size = 1572864;
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].remoteFolder, "\\s\\dir");
    // After the summary, the dialog ran once and the file list was requested for the chosen target
    // "got", followed by a status request.
    EXPECT_EQ(requests.sent, (std::vector<std::string>{"summary \\s\\dir", "filelist \\s\\dir got", "status"}));
    host.calls.clear();
    auto file = [&](const std::string& local, const std::string& path) {
        feed(CBrowseReport::FolderFile, [&](CBrowseReport& r) {
            r.size = 3;
            r.localFolder = local;
            r.path = path;
        });
    };
    file("other", "\\s\\dir\\a");     // outside the chosen target
    file("got", "\\s\\elsewhere\\b"); // outside the requested folder
    file("got\\..", "\\s\\dir\\c");   // climbs out
    file("got", "\\s\\dir\\d");
    file("got\\x", "\\s\\dir\\x\\e");
    file("got", "\\s\\dir\\f"); // over the count: the listing was full
    // Only d and x\e are accepted, and the single folder call with the count of 2 reaches the host
    // once the listing ends, which also clears the pending request.
    EXPECT_EQ(host.calls, std::vector<std::string>{"folder B 2"});
    EXPECT_FALSE(folder.FolderRequestPending());
}

namespace {

// Everything a person sees of the list and the tree.
std::vector<std::string> Shown(CExplorerPresenter& presenter) {
    std::vector<std::string> out;
    CExplorerEntryModel& list = presenter.List();
    for (int r = 0; r < list.rowCount(); ++r) {
        // Each row becomes name, folder flag, size, every column's text and whether it has an
        // icon, so two presenters compare equal only if all they show matches.
        std::string row = presenter.RowName(r) + "|" + std::to_string(presenter.RowIsFolder(r)) + "|" +
                          std::to_string(presenter.RowSize(r));
        for (int c = 0; c < list.columnCount(); ++c)
            row += "|" + list.index(r, c).data().toString().toStdString();
        row += "|" + std::to_string(!list.index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        out.push_back(row);
    }
    // Walks the tree depth-first and writes each node as a slash path, e.g. "/B의 서버/s/zeta", so
    // both shape and order are compared.
    std::function<void(const QModelIndex&, const std::string&)> walk = [&](const QModelIndex& at,
                                                                         const std::string& above) {
        QStandardItemModel& tree = presenter.Tree();
        for (int r = 0; r < tree.rowCount(at); ++r) {
            const QModelIndex child = tree.index(r, 0, at);
            const std::string path = above + "/" + child.data().toString().toStdString();
            out.push_back("tree " + path);
            walk(child, path);
        }
    };
    walk({}, "");
    out.push_back("path " + presenter.CurrentPath());
    return out;
}

} // namespace

TEST_F(ExplorerCommandsTest, ListingReportsInRunsShowWhatTheyShowOneByOne) {
    std::vector<CBrowseReport> reports;
    const auto add = [&](CBrowseReport::EKind kind, const std::function<void(CBrowseReport&)>& fill) {
        CBrowseReport r;
        r.kind = kind;
        fill(r);
        reports.push_back(r);
    };
    const auto entry = [&](const std::string& name, std::uint64_t size, int type) {
        add(CBrowseReport::Entry, [&](CBrowseReport& r) {
            r.name = name;
            r.size = size;
            r.number = type;
        });
    };
    add(CBrowseReport::Path, [](CBrowseReport& r) { r.path = "\\s"; });
    entry("..", 0, 1);
    entry("zeta", 0, 1);
    entry("Alpha", 0, 1);
    // 37 and 300 share no factor, so (i*37)%300 gives every number from 0 to 299 once in mixed
    // order; every third has no extension, e.g. i=1 gives "f37.mp3" and i=3 gives "f111".
    for (int i = 0; i < 300; ++i)
        entry("f" + std::to_string((i * 37) % 300) + (i % 3 ? ".mp3" : ""), static_cast<std::uint64_t>(i) * 1000, 3);
    // A report that is not an entry in the middle of the listing splits the run of rows.
    add(CBrowseReport::UploadCounters, [](CBrowseReport& r) { r.current = 1; });
    entry("<b>late</b>.txt", 7, 3);
    // A second listing in the same run: the first one's rows go.
    add(CBrowseReport::Path, [](CBrowseReport& r) { r.path = "\\s\\zeta"; });
    entry("..", 0, 1);
    entry("deep", 0, 1);
    for (int i = 0; i < 50; ++i)
        entry("g" + std::to_string(i) + ".avi", static_cast<std::uint64_t>(i), 3);

    for (const CBrowseReport& r : reports)
        p.OnBrowseReport(r);
    const std::vector<std::string> oneByOne = Shown(p);
    // Only the second listing is left: "..", "deep" and its 50 files make 52 rows.
    ASSERT_EQ(p.List().rowCount(), 52);

    // Runs of 1, of 7 (the last run is shorter) and of all reports at once must each show what
    // feeding the reports one by one showed.
    for (std::size_t run : {std::size_t{1}, std::size_t{7}, reports.size()}) {
        test::RecordingHost otherHost;
        NoUi otherUi;
        RecordedRequests otherRequests;
        CExplorerPresenter batched{otherHost, otherUi, &otherRequests};
        batched.OnBrowseStarting(0x0100007f, 0x3412, "B");
        // The same server and root listing as the fixture's.
        std::vector<CBrowseReport> prelude(7);
        prelude[0].kind = CBrowseReport::ConnectedLook;
        prelude[0].flag = true;
        prelude[1].kind = CBrowseReport::Server;
        prelude[1].peerId = "B";
        prelude[1].number = 1;
        prelude[2].kind = CBrowseReport::Path;
        prelude[2].flag = true;
        prelude[2].path = "\\";
        const std::pair<const char*, int> shares[4] = {{"s", 3}, {"ro", 1}, {"up", 7}, {"adult", 11}};
        for (int i = 0; i < 4; ++i) {
            prelude[3 + i].kind = CBrowseReport::ShareFolder;
            prelude[3 + i].name = shares[i].first;
            prelude[3 + i].number = shares[i].second;
        }
        batched.OnBrowseReports(prelude);
        int insertions = 0;
        // Connected after the prelude, so only the insertions made by the listing reports are
        // counted.
        QObject::connect(&batched.List(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
        for (std::size_t at = 0; at < reports.size(); at += run)
            batched.OnBrowseReports(std::vector<CBrowseReport>(
                reports.begin() + static_cast<std::ptrdiff_t>(at),
                reports.begin() + static_cast<std::ptrdiff_t>(std::min(reports.size(), at + run))));
        EXPECT_EQ(Shown(batched), oneByOne) << "runs of " << run;
        if (run == reports.size()) {
            // One insertion per stretch of rows: the counters and the second path split them.
            EXPECT_EQ(insertions, 3);
        }
    }
}

TEST(ExplorerEntryModel, SortsStablyByKindAndKeepsPersistentIndexesOnTheirRows) {
    CExplorerEntryModel model;
    model.SetColumns(false);
    std::vector<CExplorerEntryRow> rows;
    const auto row = [&](const char* name, bool folder, std::uint64_t size, const char* kind, const char* sizeText) {
        CExplorerEntryRow r;
        r.name = QString::fromUtf8(name);
        r.folder = folder;
        r.size = size;
        r.texts = {r.name, QString::fromUtf8(kind), QString::fromUtf8(sizeText)};
        rows.push_back(r);
    };
    row("b.mp3", false, 1024, "mp3", "1,024");
    row("dir", true, 0, "파일폴더", " ");
    row("A.mp3", false, 999, "MP3", "999");
    row("c.txt", false, 1024, "txt", "1,024");
    row("a.mp3", false, 5, "mp3", "5");
    model.Append(rows);
    // A persistent index on c.txt, column 1, checks that sorting moves indexes with their rows and
    // keeps their column.
    const QPersistentModelIndex kept(model.index(3, 1)); // c.txt
    const auto names = [&] {
        std::vector<std::string> out;
        for (const CExplorerEntryRow& r : model.Rows())
            out.push_back(r.name.toStdString());
        return out;
    };
    model.Sort(2, true, CListSortHelper::kSize);
    // Folders come first when sorting up by size; b.mp3 and c.txt are both 1,024 and keep their
    // order, so c.txt ends on row 4.
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "a.mp3", "A.mp3", "b.mp3", "c.txt"}));
    EXPECT_EQ(kept.row(), 4);
    EXPECT_EQ(kept.column(), 1);
    model.Sort(2, false, CListSortHelper::kSize);
    // Sorting down puts the folder last, and the equal sizes still keep their order, b.mp3 before
    // c.txt, which puts c.txt on row 1.
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mp3", "c.txt", "A.mp3", "a.mp3", "dir"}));
    EXPECT_EQ(kept.row(), 1);
    // Text ignores letter case; equal texts keep their order.
    model.Sort(0, true, CListSortHelper::kText);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.mp3", "a.mp3", "b.mp3", "c.txt", "dir"}));
    model.Sort(1, true, CListSortHelper::kText);
    // Ignoring case, "MP3" and "mp3" are equal, so A.mp3, a.mp3 and b.mp3 keep the order the name
    // sort gave them.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.mp3", "a.mp3", "b.mp3", "c.txt", "dir"}));
    EXPECT_EQ(model.index(kept.row(), 0).data(CExplorerEntryModel::kNameRole).toString(), QStringLiteral("c.txt"));
    // The size role is a file's only.
    EXPECT_FALSE(model.index(4, 0).data(CExplorerEntryModel::kSizeRole).isValid());
    EXPECT_EQ(model.index(3, 0).data(CExplorerEntryModel::kSizeRole).toULongLong(), 1024u);
}
