// The transfer states both transfer lists share: their bit values (stored
// in transfer-list rows) and the texts the pages show.

#include "engine/core/TransferState.h"

#include <gtest/gtest.h>

#include <string>

namespace velodar {
namespace {

TEST(TransferState, ValuesAreTheStoredBits) {
    EXPECT_EQ(TRANSFER_ACTIVE, 1);
    EXPECT_EQ(TRANSFER_QUEUED, 2);
    EXPECT_EQ(TRANSFER_FAILED, 4);
    EXPECT_EQ(TRANSFER_CANCELLED, 8);
    EXPECT_EQ(TRANSFER_DONE, 16);
}

TEST(TransferState, TextOfEveryStateAndNoneForOtherValues) {
    const struct {
        int state;
        const char* text;
    } cases[] = {
        {TRANSFER_ACTIVE, "전송중"},
        {TRANSFER_QUEUED, "전송예약"},
        {TRANSFER_FAILED, "전송실패"},
        {TRANSFER_CANCELLED, "취소됨"},
        {TRANSFER_DONE, "전송완료"},
        {0, ""},
        {3, ""},                  // a mask of two states is no state
        {TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE, ""},
        {32, ""},
        {-1, ""},
        {256 + TRANSFER_ACTIVE, ""}, // not cut to a byte
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TransferStateText(c.state), c.text) << c.state;
}

} // namespace
} // namespace velodar
