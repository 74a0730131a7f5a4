// The server-operation page's rows, menus and texts as tables.

#include "ui/pages/ServerOpTexts.h"

#include <gtest/gtest.h>

using namespace velodar;

namespace {

// Peer and name are fixed as "B" and "a>b.bin"; the '>' in the name must come through unchanged in
// every row's text and key.
CServedTransferCopy Copy(std::uint8_t state, std::uint32_t direction, std::int64_t size, std::int64_t before,
                         std::int64_t moved, std::int64_t elapsed, double speed, std::int64_t remaining) {
    CServedTransferCopy c;
    c.entry.state = state;
    c.entry.direction = direction;
    c.entry.peerId = "B";
    c.entry.name = "a>b.bin";
    c.entry.size = size;
    c.entry.bytesBefore = before;
    c.entry.bytesThisSession = moved;
    c.elapsedSeconds = elapsed;
    c.speedKBps = speed;
    c.remainingSeconds = remaining;
    return c;
}

// One copy with the exact column strings expected from it, including the space-padded progress,
// and the two image indexes.
struct RowCase {
    const char* what;
    CServedTransferCopy copy;
    const char* state;
    const char* direction;
    const char* progress;
    const char* speed;
    const char* size;
    const char* amount;
    const char* remaining;
    int stateImage;
    int directionImage;
};

} // namespace

TEST(ServerOpTexts, RowsFromCopies) {
    // Worked rows: progress is (bytesBefore + moved) / size, so 1 MiB + 2 MiB of 10 MiB shows " 30
    // %", padded to three places; an empty completed file shows "100 %". Speed shows "0k" with no
    // elapsed time, one decimal after that, and a negative speed shows "0.0k". Remaining -1 while
    // active gives kRemainingUnknown; 400000 s is 4 days of 86400 s plus 54400 s, shown as
    // 15:06:40 after the day count. Rows that are not active show 00:00:00 whatever their
    // remaining value.
    const RowCase cases[] = {
        {"an empty file sent", Copy(TRANSFER_DONE, SERVED_SEND, 0, 0, 0, 0, 0, -1), "전송완료", "UP", "100 %", "0k",
         "0", "0", "00:00:00", 6, 0},
        {"just started, nothing moved", Copy(TRANSFER_ACTIVE, SERVED_RECEIVE, 1234567, 0, 0, 0, 0, -1), "전송중", "DN",
         "  0 %", "0k", "1,234,567", "0", kRemainingUnknown, 5, 1},
        {"one second, nothing moved", Copy(TRANSFER_ACTIVE, SERVED_SEND, 1000, 0, 0, 1, 0, -1), "전송중", "UP",
         "  0 %", "0.0k", "1,000", "0", kRemainingUnknown, 5, 0},
        {"resumed at 1 MiB, 2 MiB in 4 s", Copy(TRANSFER_ACTIVE, SERVED_SEND, 10 << 20, 1 << 20, 2 << 20, 4, 512, 14),
         "전송중", "UP", " 30 %", "512.0k", "10,485,760", "3,145,728", "00:00:14", 5, 0},
        {"a long way left", Copy(TRANSFER_ACTIVE, SERVED_RECEIVE, 1LL << 40, 0, 1024, 1, 1, 400000), "전송중", "DN",
         "  0 %", "1.0k", "1,099,511,627,776", "1,024", "4일 15:06:40", 5, 1},
        {"a clock that went back", Copy(TRANSFER_ACTIVE, SERVED_SEND, 100, 0, 10, 3, -2.5, -1), "전송중", "UP",
         " 10 %", "0.0k", "100", "10", kRemainingUnknown, 5, 0},
        {"failed keeps its time", Copy(TRANSFER_FAILED, SERVED_SEND, 100, 0, 50, 5, 0.01, 2), "전송실패", "UP",
         " 50 %", "0.0k", "100", "50", "00:00:00", 3, 0},
        {"queued", Copy(TRANSFER_QUEUED, SERVED_SEND, 100, 0, 0, 0, 0, -1), "전송예약", "UP", "  0 %", "0k", "100",
         "0", "00:00:00", 4, 0},
        {"cancelled", Copy(TRANSFER_CANCELLED, SERVED_RECEIVE, 100, 0, 100, 2, 0.04, -1), "취소됨", "DN", "100 %",
         "0.0k", "100", "100", "00:00:00", 2, 1},
        {"an unknown state", Copy(99, SERVED_SEND, 100, 0, 0, 0, 0, -1), "", "UP", "  0 %", "0k", "100", "0",
         "00:00:00", 2, 0},
    };
    // State images run done 6, active 5, queued 4, failed 3, cancelled 2, and an unknown state
    // shares the cancelled image with an empty text; send is direction image 0, receive 1.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CServedRow row = MakeServedRow(c.copy);
        EXPECT_EQ(row.texts[SERVED_COL_STATE], c.state);
        EXPECT_EQ(row.texts[SERVED_COL_DIRECTION], c.direction);
        EXPECT_EQ(row.texts[SERVED_COL_PEER], "B");
        EXPECT_EQ(row.texts[SERVED_COL_NAME], "a>b.bin");
        EXPECT_EQ(row.texts[SERVED_COL_PROGRESS], c.progress);
        EXPECT_EQ(row.texts[SERVED_COL_SPEED], c.speed);
        EXPECT_EQ(row.texts[SERVED_COL_SIZE], c.size);
        EXPECT_EQ(row.texts[SERVED_COL_AMOUNT], c.amount);
        EXPECT_EQ(row.texts[SERVED_COL_REMAINING], c.remaining);
        EXPECT_EQ(row.stateImage, c.stateImage);
        EXPECT_EQ(row.directionImage, c.directionImage);
        // The identity is the copy's, not read back from the texts.
        EXPECT_EQ(row.key.size, c.copy.entry.size);
        // For the resumed row the key's amount is 1,048,576 + 2,097,152 = 3,145,728, the same
        // value the amount column shows.
        EXPECT_EQ(row.key.amount, c.copy.entry.bytesBefore + c.copy.entry.bytesThisSession);
        EXPECT_EQ(row.key.direction, c.copy.entry.direction);
        EXPECT_EQ(row.key.name, "a>b.bin");
    }
}

TEST(ServerOpTexts, ColumnsAndTheSpeedLimitLine) {
    const char* titles[] = {"상태", "동작", "아이디", "파일명", "진행율", "속도", "크기", "전송량", "남은시간"};
    // The widths the window names; the list widens a column where this
    // desktop's font needs more for its values.
    const int widths[] = {73, 40, 50, 120, 50, 40, 80, 80, 60};
    // Both tables hold nine entries, one per column in column order.
    for (int c = 0; c < SERVED_COLUMNS; ++c) {
        EXPECT_STREQ(ServedColumn(c).title, titles[c]);
        EXPECT_EQ(ServedColumn(c).width, widths[c]);
    }
    // Zero has its own text meaning no limit; any other value prints its number.
    EXPECT_EQ(SpeedLimitText(0), "속도제한 : 없음");
    EXPECT_EQ(SpeedLimitText(7), "속도제한 : 7nop");
    EXPECT_EQ(SpeedLimitText(10), "속도제한 : 10nop");
}

TEST(ServerOpTexts, SpeedsCountRunningEntriesPastTheirFirstSecond) {
    const std::vector<CServedTransferCopy> copies = {
        Copy(TRANSFER_ACTIVE, SERVED_SEND, 1 << 30, 0, 100 * 1024 * 10, 10, 100, 1),      // 100 up
        Copy(TRANSFER_ACTIVE, SERVED_SEND, 1 << 30, 1 << 29, 20 * 1024 * 2, 2, 20, 1),    // 20 up, resume ignored
        Copy(TRANSFER_ACTIVE, SERVED_RECEIVE, 1 << 30, 0, 50 * 1024 * 4, 4, 50, 1),       // 50 down
        Copy(TRANSFER_ACTIVE, SERVED_RECEIVE, 1 << 30, 0, 1 << 20, 1, 1024, 1),           // first second
        Copy(TRANSFER_DONE, SERVED_SEND, 1 << 30, 0, 1 << 20, 10, 102.4, -1),             // finished
    };
    // Only active entries past their first second add their speedKBps: up is 100 + 20 = 120,
    // because the resumed entry counts its speed and its bytesBefore plays no part; down is 50,
    // the 1024 of the one-second entry is left out, and the finished entry adds nothing. An empty
    // list sums to 0.
    const CServedSpeeds s = SumServedSpeeds(copies);
    EXPECT_DOUBLE_EQ(s.upKBps, 120);
    EXPECT_DOUBLE_EQ(s.downKBps, 50);
    EXPECT_DOUBLE_EQ(SumServedSpeeds({}).upKBps, 0);
}

namespace {

// state is that of the single selected row; selected counts the selected rows.
struct MenuCase {
    const char* what;
    bool rowUnderClick;
    int selected;
    std::uint8_t state;
    bool stopEnabled;
    bool removeEnabled;
    bool othersEnabled;
    int defaultCommand; // 0: none
};

} // namespace

TEST(ServerOpTexts, TransferMenuBySelectionAndState) {
    // With no row under the click or nothing selected, every item is off. Several rows turn
    // everything on, with stop the default. For one row, stop is off for failed and done, remove
    // is off for active, and the default is stop when stop is on, else remove.
    const MenuCase cases[] = {
        {"no row under the click", false, 1, TRANSFER_ACTIVE, false, false, false, 0},
        {"nothing selected", true, 0, 0, false, false, false, 0},
        {"several rows", true, 3, TRANSFER_ACTIVE, true, true, true, CMD_SERVED_STOP},
        {"one running row", true, 1, TRANSFER_ACTIVE, true, false, true, CMD_SERVED_STOP},
        {"one failed row", true, 1, TRANSFER_FAILED, false, true, true, CMD_SERVED_REMOVE},
        {"one completed row", true, 1, TRANSFER_DONE, false, true, true, CMD_SERVED_REMOVE},
        {"one cancelled row", true, 1, TRANSFER_CANCELLED, true, true, true, CMD_SERVED_STOP},
        {"one queued row", true, 1, TRANSFER_QUEUED, true, true, true, CMD_SERVED_STOP},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CMenuItemState> items = ServedMenuStates(c.rowUnderClick, c.selected, c.state);
        int commands = 0;
        int defaults = 0;
        for (const CMenuItemState& i : items) {
            // Separators carry command 0 and are skipped.
            if (i.command == 0)
                continue;
            ++commands;
            if (i.command == CMD_SERVED_STOP)
                EXPECT_EQ(i.enabled, c.stopEnabled);
            else if (i.command == CMD_SERVED_REMOVE)
                EXPECT_EQ(i.enabled, c.removeEnabled);
            else
                EXPECT_EQ(i.enabled, c.othersEnabled) << i.text;
            if (i.isDefault) {
                ++defaults;
                EXPECT_EQ(i.command, c.defaultCommand);
            }
        }
        // Nine commands in every case, so items are disabled rather than dropped.
        EXPECT_EQ(commands, 9);
        EXPECT_EQ(defaults, c.defaultCommand ? 1 : 0);
    }
}

TEST(ServerOpTexts, VisitorMenuNeedsASelectionAndDefaultsToDisconnect) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        int commands = 0;
        // Seven commands, all on only with a selection, and the kick is the default only then.
        for (const CMenuItemState& i : VisitorMenuStates(selected)) {
            if (i.command == 0)
                continue;
            ++commands;
            EXPECT_EQ(i.enabled, selected) << i.text;
            EXPECT_EQ(i.isDefault, selected && i.command == CMD_VISITOR_KICK) << i.text;
        }
        EXPECT_EQ(commands, 7);
    }
    // The first item is the disconnect entry, not a separator.
    EXPECT_EQ(VisitorMenuStates(true).front().text, "접속 끊기");
}
