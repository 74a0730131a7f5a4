// The my-transfers page's rows and menus as tables: what each item shows in
// each state, the speed and time left of the running item, the links' file
// names, the speed sums and every menu's enabled and default commands.

#include "ui/transfers/TransferTexts.h"

#include <Qt>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace velodar;

namespace {

// Builds a download item named a.bin; bytes is set to offset + run, so startOffset is the part
// done before this run and bytesThisRun the part the speed is taken from, over refresh minus start
// seconds.
CTransferSession::CItemView Item(int state, std::int64_t size, std::int64_t offset, std::int64_t run,
                                 std::uint32_t start, std::uint32_t refresh, const std::string& status = "",
                                 int mode = TRANSFER_DOWNLOAD) {
    CTransferSession::CItemView v;
    v.name = "a.bin";
    v.remoteFolder = "\\s";
    v.mode = mode;
    v.state = state;
    v.size = size;
    v.startOffset = offset;
    v.bytesThisRun = run;
    v.bytes = offset + run;
    v.startTime = start;
    v.lastRefreshTime = refresh;
    v.statusText = status;
    return v;
}

// One expected row: the item, whether it is passed as the active row, the text of each column and
// the two image indexes; what labels the case in SCOPED_TRACE output.
struct RowCase {
    const char* what;
    CTransferSession::CItemView item;
    bool active;
    const char* state;
    const char* mode;
    const char* progress;
    const char* speed;
    const char* size;
    const char* amount;
    const char* remaining;
    const char* status;
    int stateImage;
    int modeImage;
};

} // namespace

TEST(TransferTextsTest, RowTexts) {
    // Worked row: size 1,024,000, run 102,400, times 5000 to 5010 give 102,400 / 1024 / 10 s =
    // 10.0k, 10 % done and 921,600 bytes at 10 KB/s = 90 s, shown as 00:01:30. The resumed row
    // counts its offset in progress and amount (122,880 of 204,800 = 60 %) but only its 20,480 run
    // bytes over 2 s in the speed, leaving 81,920 bytes = 8 s.
    const RowCase cases[] = {
        {"a 0-byte file", Item(TRANSFER_DONE, 0, 0, 0, 1000, 1000), false, "전송완료", "DN", "100 %", "0.0k", "0",
         "0", "00:00:00", "", 6, 1},
        {"queued, never started", Item(TRANSFER_QUEUED, 1234567, 0, 0, 0, 0), false, "전송예약", "DN", "  0 %",
         "0.0k", "1,234,567", "0", "00:00:00", "", 4, 1},
        {"a job that just started", Item(TRANSFER_ACTIVE, 10240, 0, 0, 5000, 5000), true, "전송중", "DN", "  0 %",
         "0.0k", "10,240", "0", "--:--:--", "", 5, 1},
        {"running: 100 KB in 10 s of 1 MB, 900 KB left at 10 KB/s",
         Item(TRANSFER_ACTIVE, 1024000, 0, 102400, 5000, 5010, "old"), true, "전송중", "DN", " 10 %", "10.0k",
         "1,024,000", "102,400", "00:01:30", "", 5, 1},
        {"resumed at half: progress counts the offset, speed only this run",
         Item(TRANSFER_ACTIVE, 204800, 102400, 20480, 100, 102), true, "전송중", "DN", " 60 %", "10.0k",
         "204,800", "122,880", "00:00:08", "", 5, 1},
        {"a refresh before the start (clock set back) shows no speed",
         Item(TRANSFER_ACTIVE, 2048, 0, 1024, 200, 100), true, "전송중", "DN", " 50 %", "0.0k", "2,048", "1,024",
         "--:--:--", "", 5, 1},
        {"failed keeps its status text", Item(TRANSFER_FAILED, 2048, 1024, 0, 0, 0, "연결실패", TRANSFER_UPLOAD),
         false, "전송실패", "UP", " 50 %", "0.0k", "2,048", "1,024", "00:00:00", "연결실패", 3, 0},
        {"cancelled", Item(TRANSFER_CANCELLED, 100, 0, 50, 10, 12), false, "취소됨", "DN", " 50 %", "0.0k", "100",
         "50", "00:00:00", "", 2, 1},
        {"an unknown state", Item(3, 100, 0, 0, 0, 0), false, "", "DN", "  0 %", "0.0k", "100", "0", "00:00:00",
         "", 2, 1},
    };
    // Only the active row shows a speed, a time left or --:--:--; every inactive row shows 0.0k
    // and 00:00:00 even with bytes moved, as the cancelled case with 50 of 100 bytes shows, and
    // the active row blanks its status text.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CClientRow row = MakeClientRow("피어", c.item, c.active);
        EXPECT_EQ(row.texts[CLIENT_COL_STATE], c.state);
        EXPECT_EQ(row.texts[CLIENT_COL_MODE], c.mode);
        EXPECT_EQ(row.texts[CLIENT_COL_NAME], "a.bin");
        EXPECT_EQ(row.texts[CLIENT_COL_PROGRESS], c.progress);
        EXPECT_EQ(row.texts[CLIENT_COL_SPEED], c.speed);
        EXPECT_EQ(row.texts[CLIENT_COL_SIZE], c.size);
        EXPECT_EQ(row.texts[CLIENT_COL_AMOUNT], c.amount);
        EXPECT_EQ(row.texts[CLIENT_COL_REMAINING], c.remaining);
        EXPECT_EQ(row.texts[CLIENT_COL_STATUS], c.status);
        // State images seen here: 6 done, 5 running, 4 queued, 3 failed, 2 for cancelled and for
        // the unknown state 3; the mode image is 1 for download, 0 for upload.
        EXPECT_EQ(row.stateImage, c.stateImage);
        EXPECT_EQ(row.modeImage, c.modeImage);
        EXPECT_EQ(row.peerId, "피어");
        EXPECT_EQ(row.size, c.item.size);
    }
}

// ClientSpeedKBps gives 0 for zero seconds and for negative bytes; ClientSpeedText prints one
// decimal and a k, 0.0k whenever its second argument is zero or below, and 1.25 as 1.2k.
TEST(TransferTextsTest, SpeedIsNeverNegativeAndZeroBeforeTheFirstSecond) {
    EXPECT_EQ(ClientSpeedKBps(1024, 0), 0.0);
    EXPECT_EQ(ClientSpeedKBps(-4096, 2), 0.0);
    EXPECT_EQ(ClientSpeedText(0, 0), "0.0k");
    EXPECT_EQ(ClientSpeedText(3, 0), "0.0k");
    EXPECT_EQ(ClientSpeedText(3, -2), "0.0k");
    EXPECT_EQ(ClientSpeedText(3, 1.25), "1.2k");
    EXPECT_EQ(ClientRemainingSeconds(100, 200, 1.0), 0) << "more than the size: nothing left";
    // Zero speed gives -1 rather than a time; a count past the size gives 0, not a negative time.
    EXPECT_EQ(ClientRemainingSeconds(100, 0, 0.0), -1);
}

// MakeClientRows makes only the first running item the active row; the second, with the same
// numbers, keeps its status y and shows no time left.
TEST(TransferTextsTest, OnlyTheFirstRunningItemIsTheActiveRow) {
    const std::vector<CTransferSession::CItemView> items = {
        Item(TRANSFER_DONE, 10, 0, 10, 1, 2, "끝"),
        Item(TRANSFER_ACTIVE, 2048, 0, 1024, 100, 101, "x"),
        Item(TRANSFER_ACTIVE, 2048, 0, 1024, 100, 101, "y"),
    };
    const std::vector<CClientRow> rows = MakeClientRows("p", items);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].texts[CLIENT_COL_STATUS], "끝");
    EXPECT_EQ(rows[1].texts[CLIENT_COL_STATUS], "");
    // 1024 of 2048 bytes in 101 - 100 = 1 s is 1 KB/s, so the remaining 1024 bytes take 1 s.
    EXPECT_EQ(rows[1].texts[CLIENT_COL_REMAINING], "00:00:01");
    EXPECT_EQ(rows[2].texts[CLIENT_COL_STATUS], "y");
    EXPECT_EQ(rows[2].texts[CLIENT_COL_REMAINING], "00:00:00");
}

// Both backslash and slash split the path, other punctuation such as > stays in the name, and an
// empty name gives an empty result.
TEST(TransferTextsTest, LinkFileNameIsTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.mp3", "a.mp3"},
        {"앨범\\sub\\a.mp3", "a.mp3"},
        {"/home/u/up.bin", "up.bin"},
        {"a>b.txt", "a>b.txt"},
        {"", ""},
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ(LinkFileName(name), base) << name;
}

// SumClientSpeeds measures each queue's first running item from its startTime to the given now,
// not to lastRefreshTime (0 here), and adds it to the download or upload sum by its mode.
TEST(TransferTextsTest, SpeedSumsCountEachQueuesFirstRunningItemPastItsFirstSecond) {
    std::vector<CTransferManager::CQueueView> queues(4);
    queues[0].peerId = "a"; // download: 20 KB in 2 s
    // The done item's 99,999 bytes are skipped; 20,480 bytes over 100 - 98 = 2 s is 10 KB/s.
    queues[0].items = {Item(TRANSFER_DONE, 1, 0, 99999, 0, 0), Item(TRANSFER_ACTIVE, 1 << 20, 0, 20480, 98, 0)};
    queues[1].peerId = "b"; // upload: 30 KB in 3 s, and a second running item that does not count
    // 30,720 run bytes over 3 s is 10 KB/s; the 4096-byte offset stays out of the speed and the
    // second running item is ignored.
    queues[1].items = {Item(TRANSFER_ACTIVE, 1 << 20, 4096, 30720, 97, 0, "", TRANSFER_UPLOAD),
                       Item(TRANSFER_ACTIVE, 1 << 20, 0, 999999, 97, 0, "", TRANSFER_UPLOAD)};
    // 100 - 99 = 1 s is not past the first second, so these 50,000 bytes add nothing.
    queues[2].peerId = "c"; // only one second: not yet
    queues[2].items = {Item(TRANSFER_ACTIVE, 1 << 20, 0, 50000, 99, 0)};
    queues[3].peerId = "d"; // nothing runs
    queues[3].items = {Item(TRANSFER_QUEUED, 1, 0, 0, 0, 0)};
    const CClientSpeeds s = SumClientSpeeds(queues, 100);
    EXPECT_DOUBLE_EQ(s.downKBps, 10.0);
    EXPECT_DOUBLE_EQ(s.upKBps, 10.0);
    EXPECT_DOUBLE_EQ(SumClientSpeeds({}, 100).upKBps, 0.0);
}

namespace {

// One menu case: whether a row is under the click, how many rows are selected, the item's state,
// the expected default and the commands expected disabled; every other command must be enabled.
struct MenuCase {
    const char* what;
    bool rowUnderClick;
    int selected;
    int state;
    int defaultCommand; // 0: none
    std::set<int> disabled;
};

const std::set<int> kAllTransferCommands = {
    CMD_CLIENT_STOP,        CMD_CLIENT_RESEND, CMD_CLIENT_DELETE, CMD_CLIENT_DELETE_WITH_FILE,
    CMD_CLIENT_REMOVE_DONE_PEER, CMD_CLIENT_REMOVE_DONE_ALL, CMD_CLIENT_OPEN, CMD_CLIENT_OPEN_FOLDER,
    CMD_CLIENT_FILE_LINK, CMD_CLIENT_FILE_LINK_HTML};

} // namespace

// With nothing under the click or nothing selected, all ten commands are disabled and none is
// default; with several rows resend is default and only open and the two link copies are disabled.
TEST(TransferTextsTest, TransferMenuStates) {
    const MenuCase cases[] = {
        {"no row under the click", false, 1, TRANSFER_ACTIVE, 0, kAllTransferCommands},
        {"no selected row", true, 0, 0, 0, kAllTransferCommands},
        {"several rows", true, 2, TRANSFER_ACTIVE, CMD_CLIENT_RESEND,
         {CMD_CLIENT_OPEN, CMD_CLIENT_FILE_LINK, CMD_CLIENT_FILE_LINK_HTML}},
        {"running", true, 1, TRANSFER_ACTIVE, CMD_CLIENT_STOP,
         {CMD_CLIENT_RESEND, CMD_CLIENT_OPEN, CMD_CLIENT_DELETE, CMD_CLIENT_DELETE_WITH_FILE}},
        {"queued", true, 1, TRANSFER_QUEUED, CMD_CLIENT_STOP,
         {CMD_CLIENT_RESEND, CMD_CLIENT_OPEN, CMD_CLIENT_DELETE_WITH_FILE}},
        {"failed", true, 1, TRANSFER_FAILED, CMD_CLIENT_RESEND, {CMD_CLIENT_STOP, CMD_CLIENT_OPEN}},
        {"cancelled", true, 1, TRANSFER_CANCELLED, CMD_CLIENT_RESEND, {CMD_CLIENT_STOP, CMD_CLIENT_OPEN}},
        {"done", true, 1, TRANSFER_DONE, CMD_CLIENT_OPEN,
         {CMD_CLIENT_RESEND, CMD_CLIENT_STOP, CMD_CLIENT_DELETE_WITH_FILE}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CMenuEntry> items = TransferMenuStates(c.rowUnderClick, c.selected, c.state);
        std::set<int> seen;
        int defaults = 0;
        for (const CMenuEntry& e : items) {
            if (e.command == 0)
                continue;
            seen.insert(e.command);
            EXPECT_EQ(e.enabled, c.disabled.count(e.command) == 0) << e.text;
            if (e.isDefault) {
                ++defaults;
                EXPECT_EQ(e.command, c.defaultCommand) << e.text;
                EXPECT_TRUE(e.enabled) << e.text;
            }
        }
        EXPECT_EQ(seen, kAllTransferCommands);
        // Exactly one entry is default when the case names one, none otherwise.
        EXPECT_EQ(defaults, c.defaultCommand ? 1 : 0);
    }
}

TEST(TransferTextsTest, TransferMenuTexts) {
    const std::map<int, std::string> texts = {
        {CMD_CLIENT_STOP, "전송중지"},
        {CMD_CLIENT_RESEND, "다시전송"},
        {CMD_CLIENT_DELETE, "리스트에서 삭제"},
        {CMD_CLIENT_DELETE_WITH_FILE, "리스트에서 삭제(현재까지 받은파일 삭제)"},
        {CMD_CLIENT_REMOVE_DONE_PEER, "현재 운영자의 완료된 리스트 삭제"},
        {CMD_CLIENT_REMOVE_DONE_ALL, "모든 운영자의 완료된 리스트 삭제"},
        {CMD_CLIENT_OPEN, "실행하기"},
        {CMD_CLIENT_OPEN_FOLDER, "다운로드 폴더열기"},
        {CMD_CLIENT_FILE_LINK, "파일 링크 복사"},
        {CMD_CLIENT_FILE_LINK_HTML, "파일 링크 복사(HTML)"},
    };
    // at() throws for a command the map does not list, which fails the test.
    for (const CMenuEntry& e : TransferMenuStates(true, 1, TRANSFER_DONE)) {
        if (e.command) {
            EXPECT_EQ(e.text, texts.at(e.command));
        }
    }
}

// Six commands: with a selection all are enabled and browse alone is default; without one all are
// disabled and none is default.
TEST(TransferTextsTest, PeerMenuStates) {
    const std::map<int, std::string> texts = {
        {CMD_PEER_BROWSE, "접속"},           {CMD_PEER_FRIEND, "친구 추가"},
        {CMD_PEER_DENY, "접근거부 추가"},    {CMD_PEER_LINK, "서버 링크 복사하기"},
        {CMD_PEER_LINK_HTML, "서버 링크 복사하기(HTML)"}, {CMD_PEER_NOTE, "쪽지 보내기"},
    };
    for (bool selection : {true, false}) {
        int commands = 0;
        for (const CMenuEntry& e : PeerMenuStates(selection)) {
            if (!e.command)
                continue;
            ++commands;
            EXPECT_EQ(e.text, texts.at(e.command));
            EXPECT_EQ(e.enabled, selection);
            EXPECT_EQ(e.isDefault, selection && e.command == CMD_PEER_BROWSE);
        }
        EXPECT_EQ(commands, 6);
    }
}

TEST(TransferTextsTest, Columns) {
    const char* titles[CLIENT_COLUMNS] = {"상태", "동작", "파일명", "진행율", "속도", "크기", "전송량", "남은시간", "비고"};
    const int widths[CLIENT_COLUMNS] = {73, 40, 120, 50, 40, 80, 70, 60, 90};
    for (int c = 0; c < CLIENT_COLUMNS; ++c) {
        EXPECT_STREQ(ClientColumn(c).title, titles[c]);
        EXPECT_EQ(ClientColumn(c).width, widths[c]);
    }
    EXPECT_EQ(ClientColumn(CLIENT_COL_SIZE).alignment & Qt::AlignRight, int(Qt::AlignRight));
    EXPECT_EQ(ClientColumn(CLIENT_COL_REMAINING).alignment & Qt::AlignHCenter, int(Qt::AlignHCenter));
}
