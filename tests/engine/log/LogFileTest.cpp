/*
 * Tests CLogFile, which names a log file from a path prefix, a period and a broken-down time,
 * formats each message into one line led by the time in brackets, and appends that line to the
 * file for the current period. The fixture points the writer at a temporary "Log" folder with
 * daily files. It also replaces the writer's clock with a closure over m_now, so a test moves time
 * by setting m_now before Write. FileName and FormatLine are static and are also checked directly.
 */
#include "engine/log/LogFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sstream>
#include <thread>
#include <vector>

namespace velodar {
namespace {

namespace fs = std::filesystem;

// 14 March 2005 15:09:26 (a Monday), broken down as the clock would give it.
std::tm At(std::time_t t) {
    // gmtime_r makes the broken-down time the same on every machine, whatever the local zone.
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}
constexpr std::time_t kMarch14 = 1110812966;
constexpr std::time_t kBeforeMidnight = 1110844799; // 14 March 2005 23:59:59

class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The prefix ends in '/', so files are created inside the folder, and the folder must
        // exist before any Write.
        m_prefix = (m_dir.Path() / "Log").string() + "/";
        fs::create_directory(m_dir.Path() / "Log");
        m_log.Init(m_prefix, LOG_PER_DAY);
        m_log.SetClock([this] { return At(m_now); });
    }

    std::string Read(const std::string& name) const { return test::ReadFile(m_dir.Path() / "Log" / name); }

    test::TempDir m_dir;
    std::string m_prefix;
    CLogFile m_log;
    std::time_t m_now = kMarch14;
};

// Each period adds one time field to the name, from year down to second. Any value outside the
// named periods, such as 0, 7 or -1, gets the hourly name.
TEST_F(LogFileTest, FileNamePerPeriod) {
    const struct {
        int period;
        const char* name;
    } cases[] = {
        {LOG_PER_YEAR, "2005.txt"},           {LOG_PER_MONTH, "200503.txt"},
        {LOG_PER_DAY, "20050314.txt"},        {LOG_PER_HOUR, "2005031415.txt"},
        {LOG_PER_MINUTE, "200503141509.txt"}, {LOG_PER_SECOND, "20050314150926.txt"},
        {0, "2005031415.txt"},                {7, "2005031415.txt"},
        {-1, "2005031415.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLogFile::FileName("./Log/", c.period, At(kMarch14)), std::string("./Log/") + c.name) << c.period;
    // Fields are zero-padded.
    EXPECT_EQ(CLogFile::FileName("p", LOG_PER_SECOND, At(1104541261)), "p20050101010101.txt");
}

TEST_F(LogFileTest, LineHasTheTimeInBracketsThenTheMessage) {
    // Write returns 0 on success. The message's inner blanks are kept, and a second Write appends
    // rather than replacing.
    ASSERT_EQ(m_log.Write("운영    서버 시작\n"), 0);
    EXPECT_EQ(Read("20050314.txt"), "[Mon Mar 14 15:09:26 2005] 운영    서버 시작\n");
    ASSERT_EQ(m_log.Write("second\n"), 0);
    EXPECT_EQ(Read("20050314.txt"),
              "[Mon Mar 14 15:09:26 2005] 운영    서버 시작\n[Mon Mar 14 15:09:26 2005] second\n");
}

TEST_F(LogFileTest, YearlyLineKeepsTheWholeTimeText) {
    // For yearly files the time text keeps its trailing newline inside "[ " and " ]", and a blank
    // follows the message's newline.
    EXPECT_EQ(CLogFile::FormatLine(LOG_PER_YEAR, At(kMarch14), "x\n"), "[ Mon Mar 14 15:09:26 2005\n ] x\n ");
}

TEST_F(LogFileTest, LinesBeforeAndAfterMidnightGoToTwoFiles) {
    // Moving m_now one second across midnight between two writes sends them to different daily
    // files.
    m_now = kBeforeMidnight;
    ASSERT_EQ(m_log.Write("before\n"), 0);
    m_now = kBeforeMidnight + 1;
    ASSERT_EQ(m_log.Write("after\n"), 0);
    EXPECT_EQ(Read("20050314.txt"), "[Mon Mar 14 23:59:59 2005] before\n");
    EXPECT_EQ(Read("20050315.txt"), "[Tue Mar 15 00:00:00 2005] after\n");
}

TEST_F(LogFileTest, MessageIsDataAndCannotForgeALine) {
    const struct {
        const char* message;
        const char* body;
    } cases[] = {
        {"%s%n%d%%\n", "%s%n%d%%"},
        {"visitor evil\n[Mon Mar 14 00:00:00 2005] forged\n", "visitor evil [Mon Mar 14 00:00:00 2005] forged"},
        {"a\rb\r\nc\n", "a b  c"},
        {"no newline", "no newline"},
        {"many\n\n\r\n", "many"},
        // Control characters a peer put in its ID or text are written as
        // escapes, so reading the log in a terminal runs none of them.
        {"\"\x1b[31mRED\"(으)로 부터 8포인트\n", "\"\\x1B[31mRED\"(으)로 부터 8포인트"},
        {"bell\a del\x7f\x01\x1f end", "bell\\x07 del\\x7F\\x01\\x1F end"},
        {"c1 \xc2\x9b" "2J and \xc2\xa0nbsp", "c1 \\u009B2J and \xc2\xa0nbsp"},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLogFile::FormatLine(LOG_PER_DAY, At(kMarch14), c.message),
                  std::string("[Mon Mar 14 15:09:26 2005] ") + c.body + "\n")
            << c.message;
    }
    // Write goes through the same formatting: directives are written as they stand, and the inner
    // newline becomes a blank.
    ASSERT_EQ(m_log.Write("%s%n and\nmore\n"), 0);
    EXPECT_EQ(Read("20050314.txt"), "[Mon Mar 14 15:09:26 2005] %s%n and more\n");
}

TEST_F(LogFileTest, TheFileIsTheUsersAlone) {
    // With umask 022 a plain new file would be 0644, so 0600 shows the writer sets the mode
    // itself. The umask is restored before the check so later tests are not affected.
    const mode_t old = ::umask(022);
    ASSERT_EQ(m_log.Write("private\n"), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((m_dir.Path() / "Log" / "20050314.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, LongMessageIsCutAtACharacterBoundary) {
    std::string hangul;
    for (int i = 0; i < 400; ++i)
        hangul += "가"; // 3 bytes each in UTF-8: 1200 bytes
    std::string line = CLogFile::FormatLine(LOG_PER_DAY, At(kMarch14), hangul + "\n");
    // 27 is the length of "[Mon Mar 14 15:09:26 2005] "; the body leaves that out, along with the
    // final newline.
    std::string body = line.substr(27, line.size() - 28);
    // The body is cut to 1023 bytes and then back to the last whole character. 1023 is exactly 341
    // three-byte characters, so all 1023 bytes stay.
    EXPECT_EQ(body.size(), 1023u - 1023u % 3);
    EXPECT_EQ(line.back(), '\n');

    std::string ascii(2000, 'x');
    line = CLogFile::FormatLine(LOG_PER_DAY, At(kMarch14), ascii);
    // 27 + 1023 + 1 = 1051: the newline is added even though the message had none.
    EXPECT_EQ(line.size(), 27u + 1023u + 1u);
}

TEST_F(LogFileTest, MissingLogFolderGivesMinusOne) {
    // Without the folder, Write returns -1 and does not create it. Only the line written after the
    // folder is back reaches the file.
    fs::remove(m_dir.Path() / "Log");
    EXPECT_EQ(m_log.Write("lost\n"), -1);
    // The writer goes on once the folder is there again.
    fs::create_directory(m_dir.Path() / "Log");
    EXPECT_EQ(m_log.Write("kept\n"), 0);
    EXPECT_EQ(Read("20050314.txt"), "[Mon Mar 14 15:09:26 2005] kept\n");
}

TEST_F(LogFileTest, FilePrefixBehindTheFolder) {
    // Init may be called again to replace the prefix and period, and the text after the last '/'
    // begins each file name.
    m_log.Init(m_prefix + "srv_", LOG_PER_MONTH);
    ASSERT_EQ(m_log.Write("x\n"), 0);
    EXPECT_TRUE(fs::exists(m_dir.Path() / "Log" / "srv_200503.txt"));
}

// Four threads write 200 lines each, every line ending in 100 copies of its thread's letter. Every
// line read back must start with the time prefix and end in one repeated letter, and there must be
// 800 lines, so no line was split or interleaved.
TEST_F(LogFileTest, ConcurrentWritersNeverMixLines) {
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_log.Write("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            std::string(100, static_cast<char>('a' + t)) + "\n");
        });
    for (auto& th : threads)
        th.join();
    std::istringstream in(Read("20050314.txt"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.rfind("[Mon Mar 14 15:09:26 2005] thread ", 0), 0u) << line;
        const char fill = line.back();
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, fill));
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// Without SetClock the writer uses local time, so the expected name is built with localtime_r
// instead of At.
TEST(LogFileGlobalTest, SystemClockWritesTodaysFile) {
    test::TempDir dir;
    CLogFile log;
    log.Init(dir.Str() + "/", LOG_PER_DAY);
    ASSERT_EQ(log.Write("now\n"), 0);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Around midnight the write may have gone to the previous day's file.
    std::tm before{};
    std::time_t earlier = now - 5;
    localtime_r(&earlier, &before);
    EXPECT_TRUE(fs::exists(CLogFile::FileName(dir.Str() + "/", LOG_PER_DAY, local)) ||
                fs::exists(CLogFile::FileName(dir.Str() + "/", LOG_PER_DAY, before)));
}

} // namespace
} // namespace velodar
