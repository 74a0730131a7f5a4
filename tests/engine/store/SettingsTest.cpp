/*
 * Checks how g_AppDatabase keeps its settings as values under kAppKey in the registry of a fresh
 * program folder. It covers number settings that write their default on their first read, texts
 * cut to a wire-byte limit, the welcome message, the enciphered password, the download path and
 * the autostart desktop entry. A table of the number settings, each with its getter, setter and
 * default, lets the same loops run over all of them. SettingsTest adds a private XDG_CONFIG_HOME
 * for each test and reads stored values through the registry routines directly. The last tests
 * check LoadEngineSettings copying values into engine globals, a registry that cannot be used, and
 * the pass phrase.
 */
#include "StoreFixture.h"

#include "engine/crypto/Crypto.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AutoStartEntry.h"
#include "engine/store/EngineSettings.h"
#include "engine/store/SettingsCopies.h"

#include <cstring>
#include <filesystem>

namespace velodar::test {
namespace {

using Getter = int (CAppDatabase::*)(uint32_t*);
using Setter = int (CAppDatabase::*)(uint32_t);

// One table row: the value's name in the registry, member pointers to its getter and setter, and
// the default the getter is expected to produce and store.
struct DwordSetting {
    const char* name;
    Getter get;
    Setter set; // null for VERSION, which only the patcher writes
    uint32_t def;
};

// Stringizes the name and pastes it into both accessors, so ROW(MAXUP, 5) becomes {"MAXUP",
// &CAppDatabase::GetMAXUP, &CAppDatabase::SetMAXUP, 5}.
#define ROW(N, D) DwordSetting{#N, &CAppDatabase::Get##N, &CAppDatabase::Set##N, D}
const DwordSetting kDwords[] = {
    ROW(TransCompleteSave, 0), ROW(QUICKSEND, 1),          ROW(AutoLogin, 0),
    ROW(AutoStart, 1),         ROW(SavePassword, 0),       ROW(MAXDOWN, 5),
    ROW(MAXUP, 5),             ROW(AUTOPORT, 0),           ROW(LISTENPORT, 7296),
    DwordSetting{"VERSION", &CAppDatabase::GetVERSION, nullptr, 1},
    ROW(DataGroup, 5),         ROW(WriteLog, 1),           ROW(ContinueRecv, 0),
    ROW(ContinueServerRecv, 0), ROW(TempFile, 0),          ROW(ExistFileTransReserve, 1),
    ROW(BringMessage, 0),      ROW(ShowShareServer, 1),    ROW(RecvMessage, 1),
    ROW(PopupMsg, 1),          ROW(AutoCloseNote, 1),      ROW(LimitSpeed, 0),
    ROW(FindedListSort, 0),    ROW(SortPriority, 0),
};
#undef ROW

class SettingsTest : public StoreFixture {
protected:
    // Runs after the fixture's SetUp, so the registry is already in place; the overwrite flag 1
    // replaces any XDG_CONFIG_HOME inherited from the environment, so autostart entries land in a
    // throwaway folder.
    void SetUp() override {
        StoreFixture::SetUp();
        config = std::make_unique<TempDir>();
        setenv("XDG_CONFIG_HOME", config->Str().c_str(), 1);
    }
    // Removes the config folder before the fixture closes the database and drops the program
    // folder.
    void TearDown() override {
        config.reset();
        StoreFixture::TearDown();
    }
    bool Exists(const char* name) {
        // A null buffer with a length only asks whether the value is there; the result is 1 when
        // it exists.
        uint32_t length = 0;
        return RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name, nullptr, &length) == 1;
    }
    std::string Raw(const char* name) {
        char buf[8192];
        uint32_t length = sizeof buf;
        if (!RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name, buf, &length))
            return "<missing>";
        return std::string(buf, length);
    }
    std::unique_ptr<TempDir> config;
};

TEST_F(SettingsTest, EveryDwordDefaultIsWrittenByItsFirstRead) {
    for (const auto& s : kDwords) {
        SCOPED_TRACE(s.name);
        // Each value must be absent at first, so whatever is found afterwards was written by the
        // read.
        EXPECT_FALSE(Exists(s.name));
        // The sentinel shows that the getter really replaced the output with the default.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ((g_AppDatabase.*s.get)(&v), 1);
        EXPECT_EQ(v, s.def);
        uint32_t stored = 0xDEADBEEF, type = 0;
        ASSERT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, s.name, &stored), 1);
        EXPECT_EQ(stored, s.def);
        // The default must be stored with the DWORD type, not only with the right bytes.
        ASSERT_EQ(RegQueryType(HKEY_LOCAL_MACHINE, kAppKey, s.name, &type), 1);
        EXPECT_EQ(type, REG_DWORD);
    }
    // Reading the numbers must not create any text values, the password included.
    for (const char* text : {"UserID", "ServerName", "DownloadPath", "Message", "UserPW"})
        EXPECT_FALSE(Exists(text)) << text;
}

TEST_F(SettingsTest, ValuesComeBackAsStoredWithoutClamping) {
    // 70000 and 0xFFFFFFFF lie outside 16 bits and 49 is a small odd value: each must come back
    // unchanged, with no range check in getter or setter.
    const uint32_t values[] = {0, 1, 49, 65535, 70000, 0xFFFFFFFFu};
    for (const auto& s : kDwords) {
        // VERSION has no setter, so it is skipped here and written straight into the registry
        // below.
        if (!s.set)
            continue;
        for (uint32_t value : values) {
            EXPECT_EQ((g_AppDatabase.*s.set)(value), 1);
            uint32_t v = 12345;
            EXPECT_EQ((g_AppDatabase.*s.get)(&v), 1);
            EXPECT_EQ(v, value) << s.name;
        }
    }
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "VERSION", 77);
    uint32_t v = 0;
    g_AppDatabase.GetVERSION(&v);
    EXPECT_EQ(v, 77u);
}

TEST_F(SettingsTest, DwordOfTheWrongSizeOrTypeIsReplacedByTheDefault) {
    // Lengths of 2, 8 and 0 bytes: none is the 4 bytes of a DWORD.
    const std::string bad[] = {std::string("\x01\x02", 2), std::string(8, '\x07'), std::string()};
    for (const std::string& bytes : bad) {
        ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, "LISTENPORT", bytes.data(),
                               static_cast<uint32_t>(bytes.size())),
                  1);
        uint32_t v = 0;
        g_AppDatabase.GetLISTENPORT(&v);
        // The default LISTENPORT is returned, and the bad value is rewritten as a real DWORD.
        EXPECT_EQ(v, 7296u) << bytes.size() << " bytes";
        uint32_t type = 0;
        RegQueryType(HKEY_LOCAL_MACHINE, kAppKey, "LISTENPORT", &type);
        EXPECT_EQ(type, REG_DWORD);
    }
    // Four bytes is the right size, but a text type is still rejected, so the type is checked as
    // well as the length.
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "MAXUP", "abcd"); // 4 bytes, but text
    uint32_t v = 0;
    g_AppDatabase.GetMAXUP(&v);
    EXPECT_EQ(v, 5u);
}

TEST_F(SettingsTest, TextsRoundTripAndAreCutToTheirWireLength) {
    // Starts non-empty so the test can see the getter clear it for a missing value.
    std::string out = "preset";
    EXPECT_EQ(g_AppDatabase.GetUserID(&out), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Exists("UserID")) << "a missing text is not written back";

    g_AppDatabase.SetUserID("alice");
    EXPECT_EQ(Raw("UserID"), "alice") << "stored without terminator";
    g_AppDatabase.GetUserID(&out);
    EXPECT_EQ(out, "alice");
    // 11 double-byte characters are 22 wire bytes: the 11th does not fit.
    g_AppDatabase.SetUserID("가나다라마바사아자차카");
    g_AppDatabase.GetUserID(&out);
    EXPECT_EQ(out, "가나다라마바사아자차");
    // The 26 letters come back as the first 20, so ASCII user IDs are limited to 20 bytes.
    g_AppDatabase.SetUserID("abcdefghijklmnopqrstuvwxyz");
    g_AppDatabase.GetUserID(&out);
    EXPECT_EQ(out, "abcdefghijklmnopqrst");

    // Server names are cut at 50 bytes, so the 60 characters come back as 50.
    g_AppDatabase.SetServerName(std::string(60, 'n'));
    g_AppDatabase.GetServerName(&out);
    EXPECT_EQ(out, std::string(50, 'n'));
    // A quote and a percent sign are stored and read back unchanged.
    g_AppDatabase.SetServerName("it's 100% mine");
    g_AppDatabase.GetServerName(&out);
    EXPECT_EQ(out, "it's 100% mine");
}

TEST_F(SettingsTest, DownloadPathFallsBackToDocumentsWithoutWritingIt) {
    const std::string docs = std::getenv("XDG_DOCUMENTS_DIR");
    std::error_code ec;
    // The documents folder is removed first, so the getter has to create it again.
    std::filesystem::remove_all(docs, ec);
    std::string out;
    EXPECT_EQ(g_AppDatabase.GetDownloadPath(&out), 1);
    EXPECT_EQ(out, docs);
    EXPECT_TRUE(std::filesystem::is_directory(docs)) << "the documents folder is created";
    EXPECT_FALSE(Exists("DownloadPath"));

    // An empty stored path also falls back to documents, but the empty value itself is kept.
    g_AppDatabase.SetDownloadPath("");
    g_AppDatabase.GetDownloadPath(&out);
    EXPECT_EQ(out, docs);
    EXPECT_EQ(Raw("DownloadPath"), "");

    g_AppDatabase.SetDownloadPath("/srv/내려받기");
    g_AppDatabase.GetDownloadPath(&out);
    EXPECT_EQ(out, "/srv/내려받기");
}

TEST_F(SettingsTest, MessageUpTo2000WireBytes) {
    std::string out = "x";
    g_AppDatabase.GetMessage(&out);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Exists("Message"));

    // Each case gives the text and the expected result of SetMessage. The Korean cases show that a
    // character worth 3 UTF-8 bytes counts as 2 wire bytes: 1000 of them give 2000 and fit, while
    // one more "a" makes 2001 and fails.
    const struct { std::string text; int result; } cases[] = {
        {std::string(2000, 'm'), 1},
        {std::string(2001, 'm'), 0},
        {[] { std::string s; for (int i = 0; i < 1000; ++i) s += "한"; return s; }(), 1}, // 3000 UTF-8 bytes
        {[] { std::string s; for (int i = 0; i < 1000; ++i) s += "한"; return s + "a"; }(), 0},
        {"<b>환영합니다</b>", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        // Storing "before" first shows that a rejected text leaves the old value untouched.
        g_AppDatabase.SetMessage("before");
        EXPECT_EQ(g_AppDatabase.SetMessage(c.text), c.result) << c.text.size();
        g_AppDatabase.GetMessage(&out);
        EXPECT_EQ(out, c.result ? c.text : std::string("before")) << c.text.size();
    }
    // The last case stored "", which must exist as an empty value.
    EXPECT_EQ(Raw("Message"), "") << "an empty text is an empty value, not a missing one";
    uint32_t type = 0;
    RegQueryType(HKEY_LOCAL_MACHINE, kAppKey, "Message", &type);
    EXPECT_EQ(type, REG_BINARY);

    // A 2001-byte value written directly is refused on reading, just as SetMessage refuses it.
    std::string tooLong(2001, 'z');
    RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, "Message", tooLong.data(), 2001);
    g_AppDatabase.GetMessage(&out);
    EXPECT_EQ(out, "") << "a stored text over the limit is not read";
}

TEST_F(SettingsTest, UserPasswordIsEncipheredInTheRegistryWithoutASecretService) {
    std::string out = "x";
    // The fixture's RegistryOnly mode keeps this test away from any keyring; no password is stored
    // yet, so the read returns 0.
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 0);
    EXPECT_EQ(g_AppDatabase.SetUserPW("abcde"), 1);
    std::string raw = Raw("UserPW");
    // The stored field is always 12 bytes, and the plain text must not appear in it.
    ASSERT_EQ(raw.size(), 12u);
    EXPECT_EQ(raw.find("abcde"), std::string::npos);
    uint8_t field[12];
    std::memcpy(field, raw.data(), 12);
    ASSERT_EQ(DecipherPasswordField(field), 1);
    // Deciphering gives the password padded with zero bytes to 12.
    EXPECT_EQ(std::memcmp(field, "abcde\0\0\0\0\0\0\0", 12), 0);
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "abcde");

    g_AppDatabase.SetUserPW("123456789012");
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "123456789012");
    // A 16-character password is cut to the 12 that fit in the field.
    g_AppDatabase.SetUserPW("1234567890123456");
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "123456789012");
    // Four Korean characters take 8 wire bytes, so they fit in 12 and round-trip.
    g_AppDatabase.SetUserPW("비밀번호");
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "비밀번호");

    // Only a field of exactly 12 bytes is accepted: 0, 11 and 13 bytes all fail, and the output is
    // cleared.
    for (size_t size : {0u, 11u, 13u}) {
        std::string bytes(size, 'q');
        RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, "UserPW", bytes.data(), static_cast<uint32_t>(size));
        EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 0) << size;
        EXPECT_EQ(out, "");
    }
}

TEST_F(SettingsTest, AutoStartOnRefreshesTheEntryToTheRunningProgram) {
    const std::string entry = AutoStartEntryPath();
    // The entry must start with the test's config folder, so the real user's autostart is never
    // touched.
    EXPECT_EQ(entry.rfind(config->Str(), 0), 0u) << "the entry must live in the test's config folder";
    EXPECT_EQ(entry, config->Str() + "/autostart/velodar.desktop");

    uint32_t v = 0;
    // Reading the default of 1 is what writes the entry, with an Exec line built by
    // DesktopExecValue from this program's path.
    ASSERT_EQ(g_AppDatabase.GetAutoStart(&v), 1);
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(std::filesystem::exists(entry));
    std::string text = ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=" + DesktopExecValue(RunningProgramPath()) + "\n"), std::string::npos);

    // The program moved: the next read follows it.
    WriteFile(entry, "[Desktop Entry]\nExec=\"/old/place/velodar\"\n");
    // A read with AutoStart on rewrites an entry that points elsewhere, giving back the exact text
    // written first.
    g_AppDatabase.GetAutoStart(&v);
    EXPECT_EQ(ReadFile(entry), text);

    // Off: the getter leaves the entry alone, and the setter writes only the value.
    std::filesystem::remove(entry);
    g_AppDatabase.SetAutoStart(0);
    g_AppDatabase.GetAutoStart(&v);
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(std::filesystem::exists(entry));
    g_AppDatabase.SetAutoStart(1);
    // Only the getter creates the entry: setting 1 stores the value and writes no file.
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(DesktopExec, QuotesAndEscapesAnyPath) {
    // In the expected Exec values, each " $ and ` gets a backslash and then every backslash is
    // doubled again, so one backslash in a path becomes four. A % becomes %%, and the whole path
    // is wrapped in double quotes.
    const struct { const char* path; const char* expected; } cases[] = {
        {"/opt/velodar/velodar", "\"/opt/velodar/velodar\""},
        {"/home/u/my programs/velodar", "\"/home/u/my programs/velodar\""},
        {"/a\"b/$HOME/`x`", "\"/a\\\\\"b/\\\\$HOME/\\\\`x\\\\`\""},
        {"/back\\slash", "\"/back\\\\\\\\slash\""},
        {"/100%/v", "\"/100%%/v\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecValue(c.path), c.expected) << c.path;
}

TEST_F(SettingsTest, ServerAddressIsASettingAndThePortIsFixed) {
    std::string addr;
    EXPECT_EQ(g_AppDatabase.GetServerAddress(&addr), 1);
    // The default address is returned without writing ListServerAddress; the port has no setter
    // and is always 3823.
    EXPECT_EQ(addr, "127.0.0.1");
    EXPECT_FALSE(Exists("ListServerAddress"));
    g_AppDatabase.SetServerAddress("10.1.2.3");
    g_AppDatabase.GetServerAddress(&addr);
    EXPECT_EQ(addr, "10.1.2.3");
    uint16_t port = 0;
    EXPECT_EQ(g_AppDatabase.GetServerPort(&port), 1);
    EXPECT_EQ(port, 3823);
}

TEST_F(SettingsTest, LoadEngineSettingsFillsTheCopiesAndTheUserLimits) {
    // Each value is chosen to differ from its default, so every copy below proves that it was
    // loaded.
    g_AppDatabase.SetContinueRecv(2);
    g_AppDatabase.SetContinueServerRecv(1);
    g_AppDatabase.SetDownloadPath("/dl");
    g_AppDatabase.SetTempFile(1);
    g_AppDatabase.SetExistFileTransReserve(0);
    g_AppDatabase.SetMessage("어서 오세요");
    g_AppDatabase.SetBringMessage(1);
    g_AppDatabase.SetWriteLog(0);
    g_AppDatabase.SetQUICKSEND(0);
    g_AppDatabase.SetAutoStart(0);
    g_AppDatabase.SetTransCompleteSave(1);
    g_AppDatabase.SetRecvMessage(0);
    g_AppDatabase.SetPopupMsg(0);
    g_AppDatabase.SetMAXDOWN(3);
    g_AppDatabase.SetMAXUP(49);
    g_AppDatabase.SetLimitSpeed(10);

    CUserLimits limits;
    EXPECT_EQ(LoadEngineSettings(g_AppDatabase, &limits), 1);
    EXPECT_EQ(g_nContinueRecv, 2);
    EXPECT_EQ(g_nContinueServerRecv, 1);
    EXPECT_EQ(g_szDownloadPath.Get(), "/dl");
    EXPECT_EQ(g_nTempFile, 1);
    EXPECT_EQ(g_nExistFileTransReserve, 0);
    EXPECT_EQ(g_strWelcomeMessage.Get(), "어서 오세요");
    EXPECT_EQ(g_nBringMessage, 1);
    EXPECT_EQ(g_nWriteLog, 0);
    EXPECT_EQ(g_nQuickSend, 0);
    EXPECT_EQ(g_nTransCompleteSave, 1);
    EXPECT_EQ(g_nRecvMessage, 0);
    EXPECT_EQ(g_nPopupMsg, 0);
    EXPECT_EQ(g_nLimitSpeed, 10);
    // The test expects MAXUP 49 to give 4 uploading peers and MAXDOWN 3 to give 50 downloading
    // peers.
    EXPECT_EQ(limits.maxUploadingPeers, 4);
    EXPECT_EQ(limits.maxDownloadingPeers, 50);
    // AutoStart was set to 0, so loading writes no entry.
    EXPECT_FALSE(std::filesystem::exists(AutoStartEntryPath()));

    // A fresh registry gives the defaults, and AutoStart's entry.
    TempDir other;
    // Pointing VELODAR_HOME at an empty folder gives a fresh registry, while g_AppDatabase stays
    // open on the old file.
    setenv("VELODAR_HOME", other.Str().c_str(), 1);
    LoadEngineSettings(g_AppDatabase, &limits);
    EXPECT_EQ(g_nContinueRecv, 0);
    EXPECT_EQ(g_nExistFileTransReserve, 1);
    EXPECT_EQ(g_nRecvMessage, 1);
    EXPECT_EQ(g_strWelcomeMessage.Get(), "");
    // With the defaults, both peer limits come out as 6.
    EXPECT_EQ(limits.maxUploadingPeers, 6);
    EXPECT_EQ(limits.maxDownloadingPeers, 6);
    EXPECT_TRUE(std::filesystem::exists(AutoStartEntryPath()));
    // Restored by hand, since the fixture's TearDown only unsets the variable.
    setenv("VELODAR_HOME", home->Str().c_str(), 1);
}

TEST_F(SettingsTest, AnUnusableRegistryLeavesEveryPresetValue) {
    // A folder where the registry file should be: it can be neither opened nor made.
    TempDir broken;
    // A directory named registry.db blocks both opening and creating the registry file.
    std::filesystem::create_directory(broken / "registry.db");
    setenv("VELODAR_HOME", broken.Str().c_str(), 1);
    for (const auto& s : kDwords) {
        uint32_t v = 4242;
        // Every getter still returns 1 but leaves the caller's 4242 alone, and every setter
        // returns 1 while storing nothing.
        EXPECT_EQ((g_AppDatabase.*s.get)(&v), 1);
        EXPECT_EQ(v, 4242u) << s.name;
        if (s.set) {
            EXPECT_EQ((g_AppDatabase.*s.set)(9), 1) << s.name;
        }
    }
    std::string out = "x";
    g_AppDatabase.GetServerName(&out);
    EXPECT_EQ(out, "");
    // Storing the password reports success, yet no password can be read back.
    EXPECT_EQ(g_AppDatabase.SetUserPW("pw"), 1);
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 0);
    setenv("VELODAR_HOME", home->Str().c_str(), 1);
}

TEST_F(SettingsTest, PassPhraseIsASettingWithTheBuiltInDefault) {
    // The phrase is global state, so it is saved here and put back at the end for the tests that
    // follow.
    const std::string builtIn = GetCryptoPassPhrase();
    CUserLimits limits;
    // Without the value the built-in phrase stays, and nothing is written.
    LoadEngineSettings(g_AppDatabase, &limits);
    EXPECT_EQ(GetCryptoPassPhrase(), builtIn);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kAppKey, "PassPhrase"));
    // An installation's own phrase is taken, and changes what the cipher gives.
    uint8_t before[12] = {'s', 'e', 'c', 'r', 'e', 't'};
    ASSERT_EQ(EncipherPasswordField(before), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "PassPhrase", "another phrase of ours"), 1);
    LoadEngineSettings(g_AppDatabase, &limits);
    EXPECT_EQ(GetCryptoPassPhrase(), "another phrase of ours");
    uint8_t after[12] = {'s', 'e', 'c', 'r', 'e', 't'};
    ASSERT_EQ(EncipherPasswordField(after), 1);
    EXPECT_NE(std::memcmp(before, after, sizeof before), 0);
    SetCryptoPassPhrase(builtIn);
}

} // namespace
} // namespace velodar::test
