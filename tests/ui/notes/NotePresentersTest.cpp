// The rules of the notes box, the note dialog and the notice popup without
// a widget: rows over a real registry file (values that do not parse give
// no row and shift nothing), delete and delete-all, marking read, the
// dialog's looks and its send table, the countdown and the navigation rules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/registry/RegistryRoutines.h"
#include "engine/session/NoteStore.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "support/TempDir.h"
#include "ui/notes/NoteBoxPresenter.h"
#include "ui/notes/NoteSendPresenter.h"
#include "ui/notes/NoticePopupPresenter.h"

using namespace velodar;

namespace {

constexpr const char* kKey = CNoteStore::kKey;

// Each test points VELODAR_HOME at a new temporary folder before anything is built, so the notes
// one test plants start from an empty home and do not reach the next test.
class NoteBoxPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
    }
    void TearDown() override {
        // The variable is cleared before the folder is dropped, so no later code is left pointing
        // at a folder that no longer exists.
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    static void Put(const char* name, const char* data) {
        // Writes the raw value, bypassing the store's Add, so a test can plant values that do not
        // parse. Being a void helper, a failed ASSERT ends only this helper, not the calling test.
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kKey, name, data), 1);
    }
    static bool Has(const char* name) {
        // Only whether the value exists matters: the query fills a buffer one byte short of its
        // size, and a nonzero result counts as found, whatever the data.
        char buffer[1100] = {};
        uint32_t length = sizeof buffer - 1;
        return RegQueryData(HKEY_LOCAL_MACHINE, kKey, name, buffer, &length) != 0;
    }
    std::unique_ptr<test::TempDir> home;
};

// The note a double click on the row shows (the caller's thread waits for
// the store), or nothing.
std::optional<CStoredNote> Open(CNoteBoxPresenter& box, int row) {
    // OpenRow reports the note through its callback before it returns, so the optional is filled
    // only when a row was shown. When OpenRow shows nothing, it stays empty.
    std::optional<CStoredNote> shown;
    box.OpenRow(row, [&](const CStoredNote& note) { shown = note; });
    return shown;
}

// Lists the slot of each row in row order, so a test can see where row indexes and store slots
// part.
std::vector<int> Slots(const CNoteBoxPresenter& box) {
    std::vector<int> slots;
    for (const CNoteRow& row : box.Rows())
        slots.push_back(row.slot);
    return slots;
}

} // namespace

TEST_F(NoteBoxPresenterTest, RowsKeepTheirSlotsPastValuesThatDoNotParse) {
    Put("0", "amy|100|0|first");
    // With only three fields this value makes no row. From here on, row 1 is slot 2 and row 2 is
    // slot 3.
    Put("1", "bob|200|1");          // three fields: no row
    Put("2", "cat|300|1|third\r\nline");
    Put("3", "dan|400|0|fourth");
    CNoteBoxPresenter box;
    box.Load();
    ASSERT_EQ(Slots(box), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(box.Rows()[0].sender, "amy");
    EXPECT_FALSE(box.Rows()[0].read);
    EXPECT_TRUE(box.Rows()[1].read);
    // The CR LF inside the stored text becomes one space in the row's text.
    EXPECT_EQ(box.Rows()[1].text, "third line");
    // SlotOf takes a row index: with three rows (0 to 2), row 3 is out of range and gives -1.
    EXPECT_EQ(box.SlotOf(3), -1);

    // Row 1 is slot 2 (not the broken slot 1): deleting it leaves the rest.
    box.DeleteRows({1});
    // DeleteRows maps row 1 to slot 2 and removes only that value. The unparsed value "1" is left,
    // since it has no row.
    EXPECT_FALSE(Has("2"));
    EXPECT_TRUE(Has("1"));
    EXPECT_EQ(Slots(box), (std::vector<int>{0, 3}));

    // Opening row 1 now opens slot 3's own note.
    const auto note = Open(box, 1);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->slot, 3);
    EXPECT_EQ(note->sender, "dan");
    EXPECT_EQ(note->text, "fourth");
}

// DeleteAll clears every value under the key, including the ones that gave no row ("1" with two
// fields, "junk" with one), though only one row was loaded.
TEST_F(NoteBoxPresenterTest, DeleteAllRemovesValuesWithoutARowToo) {
    Put("0", "amy|100|0|first");
    Put("1", "bob|200");
    Put("junk", "x");
    CNoteBoxPresenter box;
    box.Load();
    ASSERT_EQ(box.Rows().size(), 1u);
    box.DeleteAll();
    EXPECT_TRUE(box.Rows().empty());
    EXPECT_FALSE(Has("0"));
    EXPECT_FALSE(Has("1"));
    EXPECT_FALSE(Has("junk"));
}

TEST_F(NoteBoxPresenterTest, DeleteOfSeveralRowsAndRowsOutOfRange) {
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(CNoteStore::Add("u" + std::to_string(i), 10 + i, "t"), i);
    CNoteBoxPresenter box;
    box.Load();
    // Rows 0, 2 and 4 go; 9 and -1 lie outside the five rows and are ignored, so slots 1 and 3
    // remain.
    box.DeleteRows({0, 2, 4, 9, -1});
    EXPECT_EQ(Slots(box), (std::vector<int>{1, 3}));
}

TEST_F(NoteBoxPresenterTest, OpeningAndMarkingRead) {
    // The text holds the store's '|' separator. The read-back checks that it comes back whole.
    ASSERT_EQ(CNoteStore::Add("amy", 1000, "hello|there"), 0);
    CNoteBoxPresenter box;
    box.Load();
    const auto note = Open(box, 0);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->text, "hello|there");
    // MarkRead updates both the row in the box and the stored flag. It leaves the note's text and
    // arrival time as they were.
    box.MarkRead(*note);
    ASSERT_EQ(box.Rows().size(), 1u);
    EXPECT_TRUE(box.Rows()[0].read);
    CStoredNote stored;
    ASSERT_EQ(CNoteStore::Read(0, &stored), 1);
    EXPECT_EQ(stored.readFlag, 1);
    EXPECT_EQ(stored.text, "hello|there");
    EXPECT_EQ(stored.arrivalTime, 1000);

    // A row beyond the list, or a note gone meanwhile, only reloads.
    EXPECT_FALSE(Open(box, 5).has_value());
    ASSERT_EQ(CNoteStore::Delete(0), 1);
    EXPECT_FALSE(Open(box, 0).has_value());
    EXPECT_TRUE(box.Rows().empty());
}

TEST_F(NoteBoxPresenterTest, MarkingReadNeverBringsBackADeletedOrReplacedNote) {
    ASSERT_EQ(CNoteStore::Add("amy", 1000, "old"), 0);
    CNoteBoxPresenter box;
    box.Load();
    const auto note = Open(box, 0);
    ASSERT_TRUE(note.has_value());
    ASSERT_EQ(CNoteStore::Delete(0), 1);
    // The note opened earlier is stale now. Marking it read must not write the slot back.
    box.MarkRead(*note);
    EXPECT_FALSE(Has("0"));
    // A new note took the slot: it stays unread.
    ASSERT_EQ(CNoteStore::Add("bob", 2000, "new"), 0);
    // Slot 0 now holds a different note, and MarkRead with the old note leaves it unread.
    box.MarkRead(*note);
    CStoredNote stored;
    ASSERT_EQ(CNoteStore::Read(0, &stored), 1);
    EXPECT_EQ(stored.sender, "bob");
    EXPECT_EQ(stored.readFlag, 0);
}

TEST_F(NoteBoxPresenterTest, ChecksGoIntoTheSettingsAndTheirCopies) {
    // The refuse check is the inverse of receiving (refuse gives recv 0), while notify maps
    // straight onto popup. All four combinations are tried, and each must also read back through
    // ChecksFromSettings.
    struct {
        bool refuse, notify;
        int recv, popup;
    } cases[] = {{false, false, 1, 0}, {true, false, 0, 0}, {false, true, 1, 1}, {true, true, 0, 1}};
    for (const auto& c : cases) {
        CNoteBoxPresenter::StoreChecks({c.refuse, c.notify});
        EXPECT_EQ(g_nRecvMessage.load(), c.recv);
        EXPECT_EQ(g_nPopupMsg.load(), c.popup);
        // 9 fills both outputs first, so a getter that wrote nothing would fail the comparison
        // rather than pass by chance.
        uint32_t recv = 9, popup = 9;
        g_AppDatabase.GetRecvMessage(&recv);
        g_AppDatabase.GetPopupMsg(&popup);
        EXPECT_EQ(recv, static_cast<uint32_t>(c.recv));
        EXPECT_EQ(popup, static_cast<uint32_t>(c.popup));
        const CNoteBoxChecks back = CNoteBoxPresenter::ChecksFromSettings();
        EXPECT_EQ(back.refuseNotes, c.refuse);
        EXPECT_EQ(back.notifyOnArrival, c.notify);
    }
}

TEST(NoteBoxTexts, TimeAndListText) {
    // Only CR LF pairs become spaces, each pair one space; a lone LF stays as it is.
    EXPECT_EQ(CNoteBoxPresenter::ListText("a\r\nb\r\n"), "a b ");
    EXPECT_EQ(CNoteBoxPresenter::ListText("a\nb"), "a\nb");
    // Forty days past the epoch. The exact digits depend on the local time zone, so only the
    // 11-character layout is checked: two-digit fields split by '/', ' ' and ':'.
    const std::string time = CNoteBoxPresenter::TimeText(86400 * 40);
    ASSERT_EQ(time.size(), 11u);
    EXPECT_EQ(time[2], '/');
    EXPECT_EQ(time[5], ' ');
    EXPECT_EQ(time[8], ':');
}

TEST(NoteSendPresenter, LooksOfTheThreeModes) {
    const CNoteSendLook fresh = CNoteSendPresenter::Look(NOTE_NEW);
    EXPECT_EQ(fresh.caption, "쪽지 보내기");
    EXPECT_FALSE(fresh.readOnly);
    EXPECT_TRUE(fresh.sendShown);
    EXPECT_FALSE(fresh.answerShown);
    // A new note puts the cursor in the user ID edit. An answer has its ID filled in, so the
    // cursor goes to the text.
    EXPECT_EQ(fresh.focus, CNoteSendLook::FocusUserId);
    const CNoteSendLook answer = CNoteSendPresenter::Look(NOTE_ANSWER);
    EXPECT_EQ(answer.caption, "쪽지 보내기");
    EXPECT_EQ(answer.focus, CNoteSendLook::FocusText);
    EXPECT_TRUE(answer.sendShown);
    const CNoteSendLook show = CNoteSendPresenter::Look(NOTE_SHOW);
    EXPECT_EQ(show.caption, "쪽지 보기");
    EXPECT_TRUE(show.readOnly);
    EXPECT_FALSE(show.sendShown);
    EXPECT_TRUE(show.answerShown);

    // Writing (new or answer) is refused while not connected; showing a stored note is not. Once
    // connected, no mode is refused.
    EXPECT_EQ(CNoteSendPresenter::OpeningRefusal(NOTE_NEW, false), std::string(kNoteNotConnectedText));
    EXPECT_EQ(CNoteSendPresenter::OpeningRefusal(NOTE_ANSWER, false), std::string(kNoteNotConnectedText));
    EXPECT_FALSE(CNoteSendPresenter::OpeningRefusal(NOTE_SHOW, false).has_value());
    EXPECT_FALSE(CNoteSendPresenter::OpeningRefusal(NOTE_NEW, true).has_value());
}

// The sizes are counted in CP949 bytes: ID up to 20, text up to 200, a Hangul syllable taking 2.
// So 100 syllables (200 bytes) go, while 101 (202) and an 11-syllable ID (22) are refused. A line
// break counts as its CR LF: 99 + 2 + 100 = 201. Blank checks come after trimming, and only input
// that passes reaches the sender. A -1 from the sender still refuses and keeps the dialog open.
// Show mode closes without sending.
TEST(NoteSendPresenter, SendTable) {
    std::string hangul100, hangul101;
    for (int i = 0; i < 100; ++i)
        hangul100 += "가";
    hangul101 = hangul100 + "나";
    const std::string id20(20, 'a'), id21(21, 'a');
    struct {
        const char* name;
        int mode;
        std::string id, text;
        int senderResult;
        bool close;
        std::string message;
        std::string sentId, sentText; // what reached the sender ("" = nothing)
    } cases[] = {
        {"blank ID", NOTE_NEW, "   ", "hi", 0, false, kNoteNoUserIdText, "", ""},
        {"blank text", NOTE_NEW, "bob", " \r\n ", 0, false, kNoteNoTextText, "", ""},
        {"empty text", NOTE_ANSWER, "bob", "", 0, false, kNoteNoTextText, "", ""},
        {"20-byte ID", NOTE_NEW, id20, "hi", 0, true, "", id20, "hi"},
        {"21-byte ID", NOTE_NEW, id21, "hi", 0, false, kNoteBadInputText, "", ""},
        {"Hangul ID of 22 bytes", NOTE_NEW, "가나다라마바사아자차카", "hi", 0, false, kNoteBadInputText, "", ""},
        {"100 Hangul sent", NOTE_NEW, "bob", hangul100, 0, true, "", "bob", hangul100},
        {"101 Hangul refused", NOTE_NEW, "bob", hangul101, 0, false, kNoteBadInputText, "", ""},
        {"no CP949 form in the text", NOTE_NEW, "bob", "smile \xF0\x9F\x98\x80", 0, false, kNoteBadInputText, "",
         ""},
        {"no CP949 form in the ID", NOTE_NEW, "b\xF0\x9F\x98\x80", "hi", 0, false, kNoteBadInputText, "", ""},
        {"blanks trimmed", NOTE_ANSWER, "  bob ", "\t hello world \r\n", 0, true, "", "bob", "hello world"},
        {"line breaks go as CR LF", NOTE_NEW, "bob", "a\nb\r\nc", 0, true, "", "bob", "a\r\nb\r\nc"},
        {"200 bytes with a break make 201", NOTE_NEW, "bob", std::string(99, 'x') + "\n" + std::string(100, 'y'), 0,
         false, kNoteBadInputText, "", ""},
        {"the session refuses", NOTE_NEW, "bob", "hi", -1, false, kNoteBadInputText, "bob", "hi"},
        {"show mode closes", NOTE_SHOW, "", "", 0, true, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string sentId, sentText;
        // Records what reached the sender, which stays empty when Send refuses before calling it,
        // and returns the case's result.
        const auto sender = [&](const std::string& id, const std::string& text) {
            sentId = id;
            sentText = text;
            return c.senderResult;
        };
        const CNoteSendOutcome outcome = CNoteSendPresenter::Send(c.mode, c.id, c.text, sender);
        EXPECT_EQ(outcome.close, c.close) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(sentId, c.sentId) << c.name;
        EXPECT_EQ(sentText, c.sentText) << c.name;
    }
}

TEST(NoteSendPresenter, WithoutAListSessionTheNoteIsRefused) {
    // With no list session running, the sender it returns refuses, and Send reports the bad-input
    // message.
    const CNoteSendOutcome outcome =
        CNoteSendPresenter::Send(NOTE_NEW, "bob", "hi", CNoteSendPresenter::ListSessionSender());
    EXPECT_FALSE(outcome.close);
    EXPECT_EQ(outcome.message, kNoteBadInputText);
}

TEST(NoticePopupPresenter, PageAndCountdown) {
    // Each CR LF becomes <br>, a lone LF and markup pass through unchanged, and "<html>" is put in
    // front.
    EXPECT_EQ(CNoticePopupPresenter::PageHtml("a\r\nb<b>c</b>\n"), "<html>a<br>b<b>c</b>\n");
    CNoticePopupPresenter popup("t");
    popup.StartCountdown();
    std::vector<std::string> labels;
    int closedAt = 0;
    // Each Tick is one second. The bound of 12 ends the loop even if the popup never asks to
    // close. The 10th tick closes the popup; the nine before it give labels counting 9 down to 1.
    for (int second = 1; second <= 12 && !closedAt; ++second) {
        std::string label;
        if (popup.Tick(&label))
            closedAt = second;
        else
            labels.push_back(label);
    }
    EXPECT_EQ(closedAt, 10);
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels.front(), "9초 후 자동으로 닫힙니다.");
    EXPECT_EQ(labels.back(), "1초 후 자동으로 닫힙니다.");
    EXPECT_EQ(CNoticePopupPresenter::CountdownText(10), "10초 후 자동으로 닫힙니다.");
    // Ticking the box again starts from the beginning.
    std::string label;
    // StartCountdown resets the count, so the first tick after it again shows 9.
    popup.StartCountdown();
    EXPECT_FALSE(popup.Tick(&label));
    EXPECT_EQ(label, "9초 후 자동으로 닫힙니다.");
}

TEST(NoticePopupPresenter, NavigationTable) {
    using N = ENoticeNavigation;
    struct {
        const char* url;
        bool mainFrame, linkClick;
        N action;
        std::string target;
    } steps[] = {
        {"file:///etc/hostname", false, false, N::Refuse, ""},             // a frame before the load
        {"data:text/html;charset=UTF-8,%3Chtml%3E", true, false, N::Load, ""}, // the popup's own load
        {"data:text/html,again", true, false, N::Refuse, ""},              // only once
        {"http://example.test/x", true, false, N::Refuse, ""},             // a refresh, a redirect
        {"http://example.test/x", false, true, N::Refuse, ""},             // inside a frame
        {"http://example.test/x", true, true, N::OpenBrowser, "http://example.test/x"},
        {"HTTPS://example.test/", true, true, N::OpenBrowser, "HTTPS://example.test/"},
        {"file:///etc/passwd", true, true, N::Refuse, ""},
        {"javascript:alert(1)", true, true, N::Refuse, ""},
        {"vel:tok:%7Cfile%7Cbob%7C%5Cs%7C%EA%B0%80.txt%7C10%7C%2F", true, true, N::ProgramLink,
         "|file|bob|\\s|가.txt|10|/"},
        {"vel:tok:vel%3A%2F%2F%7Cserver%7Cbob%7C%2F", true, true, N::ProgramLink, "vel://|server|bob|/"},
        {"vel:forged:%7Cserver%7Cbob%7C%2F", true, true, N::Refuse, ""},   // not the popup's token
        {"vel:tok:%7Cserver%7Cbob%7C%2F", true, false, N::Refuse, ""},     // no click
        {"vel:tok:%ZZ", true, true, N::Refuse, ""},
    };
    // The token "tok" is what the vel: steps and ClickScript must match.
    CNoticePopupPresenter popup("tok");
    for (const auto& s : steps) {
        const CNoticeDecision decision = popup.Navigation(s.url, s.mainFrame, s.linkClick);
        EXPECT_EQ(decision.action, s.action) << s.url;
        EXPECT_EQ(decision.target, s.target) << s.url;
    }
    // A new window opens the browser only for http(s) and only on a click.
    EXPECT_EQ(popup.NewWindow("https://example.test/", true).action, N::OpenBrowser);
    EXPECT_EQ(popup.NewWindow("https://example.test/", false).action, N::Refuse);
    EXPECT_EQ(popup.NewWindow("ftp://example.test/", true).action, N::Refuse);
    EXPECT_NE(popup.ClickScript().find("'vel:tok:'"), std::string::npos);
}
