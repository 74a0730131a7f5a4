// The notes under Xvfb with the real program and the test service: a note
// the service pushes lands in slot 0 and opens the notes box; the note is
// shown, answered through the dialog, and the answer reaches the service.
// Pictures of the box and the dialog are kept.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/registry/RegistryRoutines.h"
#include "engine/session/NoteStore.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class NotesEndToEndTest : public ProgramFixture {
protected:
    // The stored value of a slot in alice's registry, "" when there is none.
    std::string StoredNote(int slot) {
        setenv("VELODAR_HOME", home.c_str(), 1);
        char buffer[1100] = {};
        uint32_t length = sizeof buffer - 1;
        const std::string name = std::to_string(slot);
        const bool found = RegQueryData(HKEY_LOCAL_MACHINE, CNoteStore::kKey, name.c_str(), buffer, &length) != 0;
        unsetenv("VELODAR_HOME");
        return found ? std::string(buffer, length) : std::string();
    }
    // Window geometry "x y w h" of a window.
    QRect Geometry(const std::string& id) {
        const std::string out = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + id);
        auto value = [&](const std::string& key) {
            const size_t at = out.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size() + 1);
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
};

} // namespace

TEST_F(NotesEndToEndTest, APushedNoteOpensTheBoxAndTheAnswerReachesTheService) {
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    // A note from bob: stored in slot 0, and the box appears by itself.
    ASSERT_TRUE(test::WaitFor([&] { return service.List().PushNote("alice", "bob", "hello alice"); }, 10000));
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] { return !(box = FindWindow("쪽지함")).empty(); }, 15000))
        << ReadAll(dir.Str() + "/velodar.out");
    const std::string stored = StoredNote(0);
    EXPECT_EQ(stored.substr(0, 4), "bob|");
    EXPECT_NE(stored.find("|0|hello alice"), std::string::npos) << stored;
    EXPECT_TRUE(ProgramFixture::Varied(Shot(box, "notes-box.png")));

    // A double click on the row shows the note.
    Click(box, 40, 42);
    Shell("DISPLAY=" + display + " xdotool click --repeat 2 --delay 80 1 2>/dev/null");
    std::string shown;
    ASSERT_TRUE(test::WaitFor([&] { return !(shown = FindWindow("쪽지 보기")).empty(); }, 10000));
    // Its answer button (right of the bottom row, left of "닫기").
    const QRect shownRect = Geometry(shown);
    Click(shown, shownRect.width() - 11 - 60 - 6 - 30, shownRect.height() - 11 - 13);
    std::string answer;
    ASSERT_TRUE(test::WaitFor([&] { return !(answer = FindWindow("쪽지 보내기")).empty(); }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return StoredNote(0).find("|1|hello alice") != std::string::npos; }, 5000))
        << StoredNote(0);

    // The text has the focus; the answer goes with Enter in the ID edit.
    TypeText(answer, "hi bob");
    EXPECT_TRUE(ProgramFixture::Varied(Shot(answer, "note-dialog.png")));
    Key(answer, "shift+Tab");
    Key(answer, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return !service.List().Notes().empty(); }, 10000));
    const auto notes = service.List().Notes();
    EXPECT_EQ(notes[0].from, "alice");
    EXPECT_EQ(notes[0].to, "bob");
    EXPECT_EQ(notes[0].text, "hi bob");
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("쪽지 보내기").empty(); }, 5000));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// Under a window manager: while the notes box is open the main window's
// page buttons switch nothing (the box is modal to it), and after it closed
// they do again. The note dialog's text stops at 200 characters as they are
// typed, so a note typed one character too long still goes, cut to 200.
TEST_F(NotesEndToEndTest, TheBoxIsModalAndTheNoteTextStopsAtItsLimit) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    // The pages' area of the main window, below the buttons, above the log.
    const auto pages = [&](const std::string& name) { return Shot(main, name).copy(0, 80, 480, 400); };
    const auto openBox = [&] {
        std::string box;
        for (int attempt = 0; attempt < 4 && box.empty(); ++attempt) {
            Shell("DISPLAY=" + display + " xdotool windowactivate --sync " + main + " 2>/dev/null");
            Click(main, 591 + 19, 15 + 19);
            box = WaitWindow("쪽지함", 4000);
        }
        return box;
    };
    std::string box = openBox();
    ASSERT_FALSE(box.empty()) << "the notes button opened no box";
    // The box stands aside, off the pages' area.
    Shell("DISPLAY=" + display + " xdotool windowmove " + box + " 600 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const QImage before = pages("notes-modal-before.png");
    Click(main, 176 + 34, 5 + 29);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(pages("notes-modal-after.png"), before) << "a page button switched the page under the box";
    EXPECT_FALSE(FindWindow("쪽지함").empty());

    // "새쪽지 보내기", the second button of the box's bottom row.
    const QRect rect = Geometry(box);
    Click(box, 11 + 60 + 6 + 40, rect.height() - 11 - 13);
    std::string dialog;
    ASSERT_TRUE(test::WaitFor([&] { return !(dialog = FindWindow("쪽지 보내기")).empty(); }, 10000))
        << "no note dialog";
    TypeText(dialog, "bob");
    Key(dialog, "Tab");
    TypeText(dialog, std::string(201, 'x'));
    Shot(dialog, "note-text-at-limit.png");
    Key(dialog, "shift+Tab");
    Key(dialog, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return !service.List().Notes().empty(); }, 10000))
        << "the note was not sent (refused at its send)";
    EXPECT_EQ(service.List().Notes()[0].text, std::string(200, 'x'));
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("쪽지 보내기").empty(); }, 5000));

    // Closed, the box lets the buttons switch pages again.
    ASSERT_TRUE(WmCloseUntilGone("쪽지함"));
    Shell("DISPLAY=" + display + " xdotool windowactivate --sync " + main + " 2>/dev/null");
    Click(main, 176 + 34, 5 + 29);
    EXPECT_TRUE(test::WaitFor([&] { return pages("notes-modal-closed.png") != before; }, 8000))
        << "the page button switched nothing with the box closed";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}
