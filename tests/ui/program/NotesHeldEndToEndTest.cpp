// The real program's notes box while another process holds "registry.db"
// with an exclusive lock: opened from the main window's header it stands at
// once, its list disabled while the notes wait, and the windows go on
// answering (the window manager's ping); let go, the rows come. A check box
// changed and the box closed during a hold is stored once the file is let
// go. A hold past the registry's wait is said in the program's box, and the
// list stays disabled, never an empty list as if there were no notes.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/session/NoteStore.h"
#include "engine/store/AppDatabase.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/settings/DatabaseSteps.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

// A window answers within this many milliseconds. A window that answers
// at all while the hold lasts answers in a few; the margin is for a loaded
// machine, still far below the registry's wait of 10 seconds.
constexpr int kAnswerMs = 1000;

struct CListState {
    int x = 0, y = 0, width = 0, height = 0;
    int enabled = -1;
    int rows = -1;
};

class NotesHeldEndToEndTest : public ProgramFixture {
protected:
    // The notes list as the layout report last told it (enabled -1: not shown).
    CListState NoteList() {
        CListState state;
        std::istringstream in(ReadAll(report));
        std::string line;
        bool ours = false;
        while (std::getline(in, line)) {
            const std::string head = "list 쪽지함|noteList|";
            if (line.rfind(head, 0) == 0) {
                ours = std::sscanf(line.c_str() + head.size(), "%d|%d|%d|%d", &state.x, &state.y, &state.width,
                                   &state.height) == 4;
                continue;
            }
            if (ours && line.rfind("state ", 0) == 0)
                std::sscanf(line.c_str() + 6, "%d|%d", &state.enabled, &state.rows);
            ours = false;
        }
        return state;
    }
    // A box of the program (its caption is the program's) other than these.
    std::string ProgramBox(const std::vector<std::string>& not_) {
        for (const std::string& w : Windows("Build 501")) {
            bool other = true;
            for (const std::string& n : not_)
                other = other && w != n;
            if (other)
                return w;
        }
        return {};
    }
    std::uint32_t StoredRecvMessage() {
        std::uint32_t recv = 99;
        InAliceSettings([&] { g_AppDatabase.GetRecvMessage(&recv); });
        return recv;
    }
    void OpenNotesBox(const std::string& main) { Click(main, 591 + 19, 15 + 19); }
    // The hold, once the program's own short reads of the file let it be
    // taken (an exclusive lock waits for no reader).
    std::unique_ptr<test::CHeldDatabaseFile> Hold() {
        std::unique_ptr<test::CHeldDatabaseFile> hold;
        test::WaitFor([&] {
            hold = std::make_unique<test::CHeldDatabaseFile>(home + "/registry.db");
            return hold->ok;
        }, 10000);
        return hold;
    }

    std::string report;
};

} // namespace

TEST_F(NotesHeldEndToEndTest, TheNotesBoxWaitsDisabledWhileTheRegistryIsHeldAndTheWindowsAnswer) {
    ASSERT_TRUE(StartWindowManager());
    report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    InAliceSettings([] {
        ASSERT_EQ(CNoteStore::Add("bob", 1700000000, "첫 번째 쪽지"), 0);
        ASSERT_EQ(CNoteStore::Add("carol", 1700000600, "두 번째 쪽지"), 1);
    });
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    ASSERT_EQ(StoredRecvMessage(), 1u);

    // 1. Opened while the registry is held: the box stands at once, its
    // list disabled, and both windows answer; let go, the rows come.
    auto hold = Hold();
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    OpenNotesBox(main);
    const std::string box = WaitWindow("^쪽지함$", 8000);
    ASSERT_FALSE(box.empty()) << "the notes box did not open while the registry was held";
    EXPECT_LT(std::chrono::steady_clock::now() - held, test::kHeldRegistryAtOnce);
    ASSERT_TRUE(test::WaitFor([&] { return NoteList().enabled >= 0; }, 5000)) << ReadAll(report);
    std::vector<int> answers;
    PingUntil(display, {box, main}, [] { return false; }, 1500, &answers, kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    EXPECT_EQ(NoteList().enabled, 0) << "the list did not show it waits";
    EXPECT_EQ(NoteList().rows, 0);
    EXPECT_TRUE(Varied(Shot(box, "notes-held-busy.png")));
    hold->Release();
    ASSERT_TRUE(test::WaitFor([&] {
        const CListState s = NoteList();
        return s.enabled == 1 && s.rows == 2;
    }, 10000)) << "the rows did not come after the hold: " << ReadAll(report);
    Shot(box, "notes-held-rows.png");

    // 2. "쪽지 수신 거부" ticked, then the box closed while the registry is
    // held: it closes at once, and the choice is stored once let go.
    const CListState list = NoteList();
    Click(box, list.x + 12, list.y + list.height + 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the click lands before the hold
    hold = Hold();
    ASSERT_TRUE(hold->ok);
    ASSERT_TRUE(WmCloseUntilGone("^쪽지함$", 5000)) << "the box did not close while the registry was held";
    answers.clear();
    PingUntil(display, {main}, [] { return false; }, 1500, &answers, kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "the main window did not answer while its write waited: " << ListedAnswers(answers);
    hold->Release();
    EXPECT_TRUE(test::WaitFor([&] { return StoredRecvMessage() == 0; }, 8000))
        << "the check box changed while the registry was held was not stored";

    // 3. A hold past the registry's wait: the program's box says the notes
    // could not be read; the list stays disabled, not an empty list.
    hold = Hold();
    ASSERT_TRUE(hold->ok);
    const auto again = std::chrono::steady_clock::now();
    OpenNotesBox(main);
    const std::string box2 = WaitWindow("^쪽지함$", 5000);
    ASSERT_FALSE(box2.empty()) << "the notes box did not open again";
    answers.clear();
    std::string message;
    ASSERT_TRUE(PingUntil(display, {box2, main}, [&] {
        return !(message = ProgramBox({main, box2})).empty() || !program.Running();
    }, kRegistryStepBoundMs + 15000, &answers, kAnswerMs)) << "no box after the notes' read failed";
    ASSERT_FALSE(message.empty()) << "the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::seconds(8))
        << "the box came before the read had waited";
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
    EXPECT_TRUE(Varied(Shot(message, "notes-held-failure-box.png")));
    ScreenShot("notes-held-failure-screen.png");
    EXPECT_EQ(NoteList().enabled, 0) << "the unread list looks usable";
    Key(message, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return ProgramBox({main, box2}).empty(); }, 10000)) << "the box stayed";
    EXPECT_EQ(NoteList().enabled, 0);
    Shot(box2, "notes-held-unread.png");
    hold->Release();
    EXPECT_TRUE(WmCloseUntilGone("^쪽지함$", 10000));
    EXPECT_GE(PingWindowMs(display, main, kAnswerMs), 0);
    EXPECT_TRUE(program.Running());
}
