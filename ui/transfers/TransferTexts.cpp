/*
 * Builds the page's display pieces from copied queue items, with no state of its own. It gives
 * column specs, row texts and images, speed and time-left numbers, summed graph speeds, and the
 * enabled and default states of both menus. MakeClientRows marks only a queue's first active item
 * as running, and that decides whether a row shows time left or its stored status. SumClientSpeeds
 * likewise counts one running item per queue.
 */
#include "ui/transfers/TransferTexts.h"

#include "engine/util/TextFormat.h"

#include <Qt>

namespace velodar {

namespace {

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// One spec per EClientColumn, in the same order, and CLIENT_COLUMNS of them.
const CTableColumnSpec kColumns[CLIENT_COLUMNS] = {
    {"상태", 73, kLeft, COLUMN_STATE},
    {"동작", 40, kLeft},
    {"파일명", 120, kLeft, COLUMN_NAME},
    {"진행율", 50, kLeft, COLUMN_PROGRESS},
    {"속도", 40, kRight, COLUMN_SPEED},
    {"크기", 80, kRight, COLUMN_SIZE},
    {"전송량", 70, kRight, COLUMN_SIZE},
    {"남은시간", 60, kCentre, COLUMN_DURATION},
    {"비고", 90, kLeft},
};

} // namespace

const CTableColumnSpec& ClientColumn(int column) {
    // An out-of-range index falls back to column 0.
    if (column < 0 || column >= CLIENT_COLUMNS)
        column = 0;
    return kColumns[column];
}

// Any mode other than upload shows as download, here and in the image.
std::string ClientModeText(int mode) { return mode == TRANSFER_UPLOAD ? "UP" : "DN"; }

int ClientModeImage(int mode) { return mode == TRANSFER_UPLOAD ? 0 : 1; }

double ClientSpeedKBps(std::int64_t bytesThisRun, std::int64_t elapsedSeconds) {
    if (elapsedSeconds <= 0)
        return 0;
    // For example, 512000 bytes over 10 seconds give 50.0 KB/s. A negative byte count ends as 0.
    const double speed = static_cast<double>(bytesThisRun) / 1024.0 / static_cast<double>(elapsedSeconds);
    return speed < 0 ? 0 : speed;
}

std::string ClientSpeedText(std::int64_t elapsedSeconds, double speedKBps) {
    // Only exactly 0 gives the fixed text. MakeClientRow clamps a negative elapsed time to 0
    // before calling.
    if (elapsedSeconds == 0)
        return "0.0k";
    return TransferKBpsText(speedKBps);
}

std::int64_t ClientRemainingSeconds(std::int64_t size, std::int64_t bytes, double speedKBps) {
    if (speedKBps <= 0)
        return -1;
    // For example, a size of 1048576 with 524288 bytes done at 64 KB/s gives 512 KB / 64 = 8
    // seconds. Bytes past the size give 0.
    const double left = static_cast<double>(size - bytes) / 1024.0 / speedKBps;
    return left < 0 ? 0 : static_cast<std::int64_t>(left);
}

CClientRow MakeClientRow(const std::string& peerId, const CTransferSession::CItemView& item, bool active) {
    CClientRow row;
    row.peerId = peerId;
    row.name = item.name;
    row.remoteFolder = item.remoteFolder;
    row.localPath = item.localPath;
    row.mode = item.mode;
    row.state = item.state;
    row.size = item.size;
    row.stateImage = TransferStateImage(item.state);
    row.modeImage = ClientModeImage(item.mode);
    // Progress and amount include the resumed start offset, while speed uses only this run's
    // bytes.
    const std::int64_t bytes = item.startOffset + item.bytesThisRun;
    // Both times are seconds since 1970 in 32 bits; a refresh before the
    // start (a clock set back) counts as no time.
    const std::int64_t elapsed =
        static_cast<std::int64_t>(item.lastRefreshTime) - static_cast<std::int64_t>(item.startTime);
    // A negative elapsed time yields speed 0 from ClientSpeedKBps.
    const double speed = ClientSpeedKBps(item.bytesThisRun, elapsed);
    row.texts[CLIENT_COL_STATE] = TransferStateText(item.state);
    row.texts[CLIENT_COL_MODE] = ClientModeText(item.mode);
    row.texts[CLIENT_COL_NAME] = item.name;
    row.texts[CLIENT_COL_PROGRESS] = TransferProgressText(bytes, item.size);
    row.texts[CLIENT_COL_SPEED] = ClientSpeedText(elapsed < 0 ? 0 : elapsed, speed);
    row.texts[CLIENT_COL_SIZE] = FormatNumber(item.size);
    row.texts[CLIENT_COL_AMOUNT] = FormatNumber(bytes);
    // The running row gets its time left and keeps an empty status. Other rows show the idle text
    // and their stored status.
    if (active) {
        row.texts[CLIENT_COL_REMAINING] = TransferRemainingText(ClientRemainingSeconds(item.size, bytes, speed));
    } else {
        row.texts[CLIENT_COL_REMAINING] = kRemainingIdle;
        row.texts[CLIENT_COL_STATUS] = item.statusText;
    }
    return row;
}

std::vector<CClientRow> MakeClientRows(const std::string& peerId,
                                       const std::vector<CTransferSession::CItemView>& items) {
    std::vector<CClientRow> rows;
    rows.reserve(items.size());
    bool activeSeen = false;
    for (const CTransferSession::CItemView& item : items) {
        // Only the first active item in queue order counts as running; later active items show as
        // idle.
        const bool active = !activeSeen && item.state == TRANSFER_ACTIVE;
        activeSeen = activeSeen || active;
        rows.push_back(MakeClientRow(peerId, item, active));
    }
    return rows;
}

std::string LinkFileName(const std::string& itemName) {
    // Both separators count. "a/b\\c.txt" gives "c.txt", a name with no separator stays whole, and
    // a trailing separator gives an empty name.
    const std::size_t cut = itemName.find_last_of("\\/");
    return cut == std::string::npos ? itemName : itemName.substr(cut + 1);
}

CClientSpeeds SumClientSpeeds(const std::vector<CTransferManager::CQueueView>& queues, std::uint32_t now) {
    CClientSpeeds s;
    for (const CTransferManager::CQueueView& queue : queues) {
        for (const CTransferSession::CItemView& item : queue.items) {
            if (item.state != TRANSFER_ACTIVE)
                continue;
            const std::int64_t elapsed = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(item.startTime);
            // Nothing is added within the first second or when the clock went back. The break
            // below still ends the queue, so its later running items never count.
            if (elapsed > 1) {
                const double kbps = static_cast<double>(item.bytesThisRun) / 1024.0 / static_cast<double>(elapsed);
                if (item.mode == TRANSFER_UPLOAD)
                    s.upKBps += kbps;
                else if (item.mode == TRANSFER_DOWNLOAD)
                    s.downKBps += kbps;
            }
            break; // only the queue's first running item counts
        }
    }
    return s;
}

std::vector<CMenuEntry> TransferMenuStates(bool rowUnderClick, int selectedRows, int state) {
    std::vector<CMenuEntry> items = {
        {CMD_CLIENT_STOP, "전송중지", true, false},
        {CMD_CLIENT_RESEND, "다시전송", true, false},
        {0, "", false, false},
        {CMD_CLIENT_DELETE, "리스트에서 삭제", true, false},
        {CMD_CLIENT_DELETE_WITH_FILE, "리스트에서 삭제(현재까지 받은파일 삭제)", true, false},
        {CMD_CLIENT_REMOVE_DONE_PEER, "현재 운영자의 완료된 리스트 삭제", true, false},
        {CMD_CLIENT_REMOVE_DONE_ALL, "모든 운영자의 완료된 리스트 삭제", true, false},
        {0, "", false, false},
        {CMD_CLIENT_OPEN, "실행하기", true, false},
        {CMD_CLIENT_OPEN_FOLDER, "다운로드 폴더열기", true, false},
        {0, "", false, false},
        {CMD_CLIENT_FILE_LINK, "파일 링크 복사", true, false},
        {CMD_CLIENT_FILE_LINK_HTML, "파일 링크 복사(HTML)", true, false},
    };
    // Sets both flags together, so a call without isDefault also clears any default.
    auto set = [&items](int command, bool enabled, bool isDefault = false) {
        for (CMenuEntry& i : items)
            if (i.command == command) {
                i.enabled = enabled;
                i.isDefault = isDefault;
            }
    };
    // With no row under the click or nothing selected, every entry is disabled.
    if (!rowUnderClick || selectedRows < 1) {
        for (CMenuEntry& i : items)
            i.enabled = false;
        return items;
    }
    // With several rows, Stop and both deletes stay enabled whatever the states, because the
    // presenter filters each row itself.
    if (selectedRows > 1) {
        set(CMD_CLIENT_RESEND, true, true);
        set(CMD_CLIENT_OPEN, false);
        set(CMD_CLIENT_FILE_LINK, false);
        set(CMD_CLIENT_FILE_LINK_HTML, false);
        return items;
    }
    // With one row, its state picks the entries. For example, a queued row keeps plain delete but
    // not delete with file, while an active row disables both. An unknown state leaves everything
    // enabled with no default.
    switch (state) {
    case TRANSFER_ACTIVE:
        set(CMD_CLIENT_STOP, true, true);
        set(CMD_CLIENT_RESEND, false);
        set(CMD_CLIENT_OPEN, false);
        set(CMD_CLIENT_DELETE, false);
        set(CMD_CLIENT_DELETE_WITH_FILE, false);
        break;
    case TRANSFER_QUEUED:
        set(CMD_CLIENT_STOP, true, true);
        set(CMD_CLIENT_RESEND, false);
        set(CMD_CLIENT_OPEN, false);
        set(CMD_CLIENT_DELETE_WITH_FILE, false);
        break;
    case TRANSFER_FAILED:
    case TRANSFER_CANCELLED:
        set(CMD_CLIENT_RESEND, true, true);
        set(CMD_CLIENT_STOP, false);
        set(CMD_CLIENT_OPEN, false);
        break;
    case TRANSFER_DONE:
        set(CMD_CLIENT_OPEN, true, true);
        set(CMD_CLIENT_RESEND, false);
        set(CMD_CLIENT_STOP, false);
        set(CMD_CLIENT_DELETE_WITH_FILE, false);
        break;
    default:
        break;
    }
    return items;
}

std::vector<CMenuEntry> PeerMenuStates(bool hasSelection) {
    // Browse is the default entry whenever a peer is selected. Every entry, the note included, is
    // enabled only then.
    return {
        {CMD_PEER_BROWSE, "접속", hasSelection, hasSelection},
        {CMD_PEER_FRIEND, "친구 추가", hasSelection, false},
        {CMD_PEER_DENY, "접근거부 추가", hasSelection, false},
        {0, "", false, false},
        {CMD_PEER_LINK, "서버 링크 복사하기", hasSelection, false},
        {CMD_PEER_LINK_HTML, "서버 링크 복사하기(HTML)", hasSelection, false},
        {CMD_PEER_NOTE, "쪽지 보내기", hasSelection, false},
    };
}

} // namespace velodar
