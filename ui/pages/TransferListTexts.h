#pragma once
// What the two transfer lists (this server's served transfers and this
// user's own queues) show alike: the column table's entries, the state texts
// and images, the progress, speed and time-left texts, and the menu entries.
// Pure functions, tested as tables without a display.

#include "engine/core/TransferState.h"

#include <cstdint>
#include <string>

namespace velodar {

// What a column holds; the file name is the column the rows are read by.
enum ETableColumnFill {
    COLUMN_TEXT,
    COLUMN_SPEED,
    COLUMN_SIZE,
    COLUMN_STATE,
    COLUMN_USER,
    COLUMN_DURATION,
    COLUMN_PROGRESS,
    COLUMN_NAME
};

struct CTableColumnSpec {
    const char* title;
    int width;
    int alignment; // Qt::Alignment bits of the header and the cells
    ETableColumnFill fill = COLUMN_TEXT;
};

// A transfer's image in the row strip (5 running, 4 queued, 3 failed,
// 2 cancelled and unknown, 6 done); its text is TransferStateText.
int TransferStateImage(int state);

// "%3.0f %%" of what the file holds; 100 for a file below 1 byte.
std::string TransferProgressText(std::int64_t bytes, std::int64_t size);
// "%.1fk" of a speed in KB/s; a negative speed shows as 0.
std::string TransferKBpsText(double speedKBps);
// A running transfer's time left; "--:--:--" while it is unknown (negative).
std::string TransferRemainingText(std::int64_t remainingSeconds);
inline constexpr const char* kRemainingUnknown = "--:--:--";
// The time left of a transfer that does not run.
inline constexpr const char* kRemainingIdle = "00:00:00";

// Total speeds of the running transfers of one list, KB/s.
struct CListSpeeds {
    double upKBps = 0;   // sent by this machine
    double downKBps = 0; // received
};

// One entry of a context menu.
struct CMenuItemState {
    int command = 0; // 0: a separator
    std::string text;
    bool enabled = false;
    bool isDefault = false;
};

} // namespace velodar
