// The real program under Xvfb and a window manager, with a transfer list
// "rtfl.db" of random bytes: the program starts and logs in, says once in
// its log that the list cannot be read, queues and fetches a linked file in
// memory, and leaves the damaged file byte for byte as it was, to the end.
// A picture of page 4 with the fetched file.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/store/AppDatabase.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class TransferListEndToEndTest : public ProgramFixture {};

constexpr int kTransfersTabX = 453;

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen());
    return bytes;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

TEST_F(TransferListEndToEndTest, ARandomByteListLeavesTheProgramWorkingAndIsKeptAsItWas) {
    ASSERT_TRUE(StartWindowManager());
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const std::string data = RandomBytes(200000, 5);
    std::ofstream(bobHome + "/share/kept.bin", std::ios::binary) << data;

    PrepareAlice();
    const std::string rtfl = home + "/" + kTransferListFile;
    const std::string damaged = RandomBytes(20 * 1024, 35);
    std::ofstream(rtfl, std::ios::binary | std::ios::trunc) << damaged;
    ASSERT_EQ(ReadAll(rtfl), damaged);

    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id)) << "the damaged list stopped the start";
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", kTransferListUnreadableText); }, 10000))
        << LogText(home + "/Log");
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    // The queues work in memory: a link's download is queued and fetched.
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\s|kept.bin|200000|/"}));
    EXPECT_EQ(second.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/kept.bin") == data; }, 30000))
        << "the linked file did not arrive whole\n" << LogText(home + "/Log");
    Click(id, kTransfersTabX, 34);
    EXPECT_TRUE(test::WaitFor([&] { return ProgramFixture::Varied(Shot(id, "transferlist-damaged-page.png")); }, 10000));

    EXPECT_EQ(Occurrences(LogText(home + "/Log"), kTransferListUnreadableText), 1) << LogText(home + "/Log");
    EXPECT_EQ(ReadAll(rtfl), damaged) << "the damaged list was written to";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    EXPECT_EQ(ReadAll(rtfl), damaged) << "the damaged list was written to at the end";
    EXPECT_EQ(Occurrences(LogText(home + "/Log"), kTransferListUnreadableText), 1);
    bob.Quit();
}
