/*
 * Turns transfer figures into the lists' texts and image indexes: a state picks a picture in the
 * row images, and progress, speed and time left become short formatted strings.
 */
#include "ui/pages/TransferListTexts.h"

#include "engine/util/TextFormat.h"

#include <cstdio>

namespace velodar {

namespace {

std::string Printf(const char* format, double value) {
    char buffer[64];
    // snprintf cuts a longer result to 63 characters and still ends the buffer with a terminator.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

int TransferStateImage(int state) {
    switch (state) {
    case TRANSFER_ACTIVE: return 5;
    case TRANSFER_QUEUED: return 4;
    case TRANSFER_FAILED: return 3;
    case TRANSFER_CANCELLED: return 2;
    case TRANSFER_DONE: return 6;
    default: return 2;
    }
}

std::string TransferProgressText(std::int64_t bytes, std::int64_t size) {
    // Example: 512 of 2048 bytes gives 25, shown as " 25 %"; a size below 1 skips the division.
    const double percent = size < 1 ? 100.0 : static_cast<double>(bytes) * 100.0 / static_cast<double>(size);
    return Printf("%3.0f %%", percent);
}

std::string TransferKBpsText(double speedKBps) { return Printf("%.1fk", speedKBps < 0 ? 0.0 : speedKBps); }

std::string TransferRemainingText(std::int64_t remainingSeconds) {
    if (remainingSeconds < 0)
        return kRemainingUnknown;
    return FormatDuration(remainingSeconds);
}

} // namespace velodar
