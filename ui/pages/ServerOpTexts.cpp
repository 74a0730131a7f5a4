/*
 * Turns copies of served transfers into the page's rows, texts, speed totals and menu states as
 * plain functions, with no widget and no lock. Column specs come from a fixed table in
 * EServedColumn order. Each row keeps its key and state beside its texts, so commands never parse
 * the displayed strings. Both menu builders start from a full item list and then set each item's
 * enabled and default flags from the selection and the transfer state.
 */
#include "ui/pages/ServerOpTexts.h"

#include "engine/util/TextFormat.h"

#include <Qt>

namespace velodar {

namespace {

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// The order must match EServedColumn; size and amount share COLUMN_SIZE, and the direction column
// gives no fourth value.
const CTableColumnSpec kColumns[SERVED_COLUMNS] = {
    {"상태", 73, kLeft, COLUMN_STATE},
    {"동작", 40, kLeft},
    {"아이디", 50, kLeft, COLUMN_USER},
    {"파일명", 120, kLeft, COLUMN_NAME},
    {"진행율", 50, kLeft, COLUMN_PROGRESS},
    {"속도", 40, kRight, COLUMN_SPEED},
    {"크기", 80, kRight, COLUMN_SIZE},
    {"전송량", 80, kRight, COLUMN_SIZE},
    {"남은시간", 60, kCentre, COLUMN_DURATION},
};

} // namespace

const CTableColumnSpec& ServedColumn(int column) {
    // Out-of-range indexes fall back to column 0; for example SERVED_COLUMNS or -1 returns the
    // state column.
    if (column < 0 || column >= SERVED_COLUMNS)
        column = 0;
    return kColumns[column];
}

// Any direction other than SERVED_RECEIVE, including unknown values, maps to image 0.
int ServedDirectionImage(std::uint32_t direction) { return direction == SERVED_RECEIVE ? 1 : 0; }

std::string ServedSpeedText(std::int64_t elapsedSeconds, double speedKBps) {
    // Zero or negative elapsed time shows "0k", whatever the speed value holds.
    if (elapsedSeconds <= 0)
        return "0k";
    return TransferKBpsText(speedKBps);
}

std::string ServedRemainingText(std::uint8_t state, std::int64_t remainingSeconds) {
    // Every state but active, including done and failed, shows the idle text.
    if (state != TRANSFER_ACTIVE)
        return kRemainingIdle;
    return TransferRemainingText(remainingSeconds);
}

CServedRow MakeServedRow(const CServedTransferCopy& copy) {
    const CServedTransfer& e = copy.entry;
    CServedRow row;
    // The progress and amount columns read the amount from the key, so identity and display agree.
    row.key = ServedTransferKeyOf(e);
    row.state = e.state;
    // Records only whether the session pointer is set.
    row.hasSession = e.session != nullptr;
    row.stateImage = TransferStateImage(e.state);
    row.directionImage = ServedDirectionImage(e.direction);
    row.texts[SERVED_COL_STATE] = TransferStateText(e.state);
    row.texts[SERVED_COL_DIRECTION] = ServedDirectionText(e.direction);
    row.texts[SERVED_COL_PEER] = e.peerId;
    row.texts[SERVED_COL_NAME] = e.name;
    row.texts[SERVED_COL_PROGRESS] = TransferProgressText(row.key.amount, e.size);
    row.texts[SERVED_COL_SPEED] = ServedSpeedText(copy.elapsedSeconds, copy.speedKBps);
    row.texts[SERVED_COL_SIZE] = FormatNumber(e.size);
    row.texts[SERVED_COL_AMOUNT] = FormatNumber(row.key.amount);
    row.texts[SERVED_COL_REMAINING] = ServedRemainingText(e.state, copy.remainingSeconds);
    return row;
}

std::vector<CServedRow> MakeServedRows(const std::vector<CServedTransferCopy>& copies) {
    std::vector<CServedRow> rows;
    // Rows keep the snapshot's order.
    rows.reserve(copies.size());
    for (const CServedTransferCopy& c : copies)
        rows.push_back(MakeServedRow(c));
    return rows;
}

CServedSpeeds SumServedSpeeds(const std::vector<CServedTransferCopy>& copies) {
    CServedSpeeds s;
    for (const CServedTransferCopy& c : copies) {
        // Skips entries that do not run or are within their first second, so the division never
        // uses 0 or 1. For example, 2,097,152 bytes over 4 seconds gives 2048 KB / 4 = 512 KB/s.
        if (c.entry.state != TRANSFER_ACTIVE || c.elapsedSeconds <= 1)
            continue;
        const double kbps = static_cast<double>(c.entry.bytesThisSession) / 1024.0 /
                            static_cast<double>(c.elapsedSeconds);
        // A direction that is neither send nor receive is counted in neither total.
        if (c.entry.direction == SERVED_SEND)
            s.upKBps += kbps;
        else if (c.entry.direction == SERVED_RECEIVE)
            s.downKBps += kbps;
    }
    return s;
}

std::string SpeedLimitText(int limitSpeed) {
    // 0 means no limit; any other value is printed with its suffix.
    if (limitSpeed == 0)
        return "속도제한 : 없음";
    return "속도제한 : " + std::to_string(limitSpeed) + "nop";
}

std::vector<CMenuItemState> ServedMenuStates(bool rowUnderClick, int selectedRows, std::uint8_t state) {
    std::vector<CMenuItemState> items = {
        {CMD_SERVED_STOP, "전송 중지", true, false},
        {CMD_SERVED_REMOVE, "리스트 삭제", true, false},
        {CMD_SERVED_REMOVE_FINISHED, "모든 리스트 삭제(진행중인 리스트 제외)", true, false},
        {0, "", false, false},
        {CMD_SERVED_BROWSE, "서버에 접속", true, false},
        {CMD_SERVED_FRIEND, "친구 등록", true, false},
        {CMD_SERVED_DENY, "접근거부자 등록", true, false},
        {0, "", false, false},
        {CMD_SERVED_LINK, "서버 링크 복사하기", true, false},
        {CMD_SERVED_LINK_HTML, "서버 링크 복사하기(HTML)", true, false},
        {CMD_SERVED_NOTE, "쪽지 보내기", true, false},
    };
    // Unknown ids return the first item; it is called only with ids from the list.
    auto item = [&items](int command) -> CMenuItemState& {
        for (CMenuItemState& i : items)
            if (i.command == command)
                return i;
        return items.front();
    };
    // With no row under the click or no selection, everything is disabled and nothing is the
    // default.
    if (!rowUnderClick || selectedRows < 1) {
        for (CMenuItemState& i : items)
            i.enabled = false;
        return items;
    }
    // With several rows selected, every item stays enabled and Stop is the default.
    if (selectedRows > 1) {
        item(CMD_SERVED_STOP).isDefault = true;
        return items;
    }
    // For example, a done row gets Remove as its default and Stop disabled. An active row gets the
    // reverse. Any other state keeps both enabled with Stop as the default.
    if (state == TRANSFER_FAILED || state == TRANSFER_DONE) {
        item(CMD_SERVED_STOP).enabled = false;
        item(CMD_SERVED_REMOVE).isDefault = true;
    } else if (state == TRANSFER_ACTIVE) {
        item(CMD_SERVED_STOP).isDefault = true;
        item(CMD_SERVED_REMOVE).enabled = false;
    } else {
        item(CMD_SERVED_STOP).isDefault = true;
    }
    return items;
}

std::vector<CMenuItemState> VisitorMenuStates(bool hasSelection) {
    // Kick is the default only when a visitor is selected; every other item follows hasSelection,
    // and the separator stays disabled.
    std::vector<CMenuItemState> items = {
        {CMD_VISITOR_KICK, "접속 끊기", hasSelection, hasSelection},
        {CMD_VISITOR_BROWSE, "탐색", hasSelection, false},
        {CMD_VISITOR_FRIEND, "친구 추가", hasSelection, false},
        {CMD_VISITOR_DENY, "접근거부 추가", hasSelection, false},
        {0, "", false, false},
        {CMD_VISITOR_LINK, "서버 링크 복사하기", hasSelection, false},
        {CMD_VISITOR_LINK_HTML, "서버 링크 복사하기(HTML)", hasSelection, false},
        {CMD_VISITOR_NOTE, "쪽지 보내기", hasSelection, false},
    };
    return items;
}

} // namespace velodar
