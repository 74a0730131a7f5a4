// This program is built from every engine header, each compiled on its own
// and all of them in one translation unit (generated at configure time), and
// it links every engine library. The cases below make the link real: they
// use objects of both transfer lists, the download/upload queues and the
// list of transfers this server serves, so their libraries' objects land in
// one program and a name defined twice fails the link.

#include "engine/core/TransferState.h"
#include "engine/fileserver/ServedTransfer.h"
#include "engine/fileserver/ServedTransferList.h"
#include "engine/transfer/TransferItem.h"
#include "engine/transfer/TransferManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velodar::test {

std::vector<std::string> EngineHeadersBuiltIn(); // generated

namespace {

TEST(AllEngineHeaders, BothTransferListsShareOneStateAndItsTexts) {
    CTransferItem item;
    CServedTransfer served;
    const struct {
        ETransferState state;
        const char* text;
    } cases[] = {
        {TRANSFER_ACTIVE, "전송중"},   {TRANSFER_QUEUED, "전송예약"}, {TRANSFER_FAILED, "전송실패"},
        {TRANSFER_CANCELLED, "취소됨"}, {TRANSFER_DONE, "전송완료"},
    };
    for (const auto& c : cases) {
        item.state = c.state;
        served.state = c.state;
        EXPECT_EQ(item.state, served.state) << c.text;
        EXPECT_STREQ(TransferStateText(item.state), c.text);
        EXPECT_STREQ(TransferStateText(served.state), c.text);
    }
    EXPECT_EQ(kTransferFinishedMask, TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE);
}

TEST(AllEngineHeaders, BothTransferListsLinkIntoOneProgram) {
    // The queues and the served list, as the program holds them.
    EXPECT_TRUE(g_TransferManager.Snapshot().empty());
    EXPECT_TRUE(g_ServedTransferList.Snapshot().empty());
    // One function from each of the two sources that once both defined the
    // state texts, so both objects are linked.
    EXPECT_EQ(CutUserId("bob"), "bob");
    EXPECT_STREQ(ServedDirectionText(SERVED_RECEIVE), "DN");
}

TEST(AllEngineHeaders, EveryHeaderOfTheTreeIsBuiltIn) {
    namespace fs = std::filesystem;
    const fs::path root = VELODAR_SOURCE_DIR;
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / "engine")) {
        if (entry.is_regular_file() && entry.path().extension() == ".h")
            found.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> built = EngineHeadersBuiltIn();
    std::sort(built.begin(), built.end());
    EXPECT_FALSE(built.empty());
    EXPECT_EQ(built, found) << "configure again: the header list is out of date";
}

} // namespace
} // namespace velodar::test
