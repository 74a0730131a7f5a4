/*
 * Checks the registry routines against a registry file kept in a per-case home folder named by
 * VELODAR_HOME. The fixture points the environment at a fresh temporary directory before each case
 * and closes the shared CRegistry instance afterwards, so no case sees another's values. Helpers
 * write raw typed values through CRegistry directly and read exact stored bytes back through
 * RegQueryData. The cases cover key creation on reads, DWORD defaults, binary and text round
 * trips, case-insensitive names, enumeration order, undersized buffers, two forked writers and a
 * corrupt file.
 */
#include "engine/registry/RegistryRoutines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velodar;

namespace {

const char* const kApp = "Software\\velodar\\app";

// Every case gets a program folder of its own, hence a fresh registry file.
class RegistryRoutines : public ::testing::Test {
protected:
    // The third argument of setenv overwrites any value left by an earlier case.
    void SetUp() override { setenv("VELODAR_HOME", home.Str().c_str(), 1); }
    void TearDown() override {
        // CRegistry is a single process-wide instance. Closing it ends this case's connection, so
        // the next case works on the file in its own home.
        CRegistry::Instance().Close();
        unsetenv("VELODAR_HOME");
    }

    // Returns true only when OpenKey gives REG_OK. The first test relies on this being false for a
    // key that no routine has touched.
    static bool KeyExists(const char* subKey) {
        CRegKey key;
        return CRegistry::Instance().OpenKey(HKEY_LOCAL_MACHINE, subKey, &key) == REG_OK;
    }
    // Writes a value of any type and size, bypassing the typed setters.
    static void Put(const char* name, uint32_t type, const std::string& bytes) {
        CRegKey key;
        // An ASSERT in a void helper returns only from the helper, not from the calling test.
        ASSERT_EQ(CRegistry::Instance().CreateKey(HKEY_LOCAL_MACHINE, kApp, &key), REG_OK);
        ASSERT_EQ(CRegistry::Instance().SetValue(key, name, type, bytes.data(),
                                                 static_cast<uint32_t>(bytes.size())),
                  REG_OK);
    }
    // Two-step read: a null buffer with length 0 asks only for the size, and the second call fills
    // a buffer of that size. The angle-bracket markers cannot equal any value the tests store.
    static std::string Get(const char* name) {
        uint32_t length = 0;
        if (!RegQueryData(HKEY_LOCAL_MACHINE, kApp, name, nullptr, &length))
            return "<missing>";
        std::string buf(length, '\0');
        if (!RegQueryData(HKEY_LOCAL_MACHINE, kApp, name, buf.data(), &length))
            return "<unreadable>";
        // The second call may report a shorter length than the first, so the string is cut to it.
        return buf.substr(0, length);
    }

    test::TempDir home;
};

using RoutineCall = std::function<int(const char* subKey)>;

// The routines that find nothing to read or delete on a fresh key...
std::vector<std::pair<const char*, RoutineCall>> FailOnFreshKey() {
    // Each call returns 0 on a key that has no value "v". RegValueExists returns a bool, so it is
    // mapped to 1 or 0 to fit RoutineCall.
    return {
        {"RegQueryData", [](const char* k) { char b[8]; uint32_t n = sizeof b; return RegQueryData(HKEY_LOCAL_MACHINE, k, "v", b, &n); }},
        {"RegGetDWORD", [](const char* k) { uint32_t v = 0; return RegGetDWORD(HKEY_LOCAL_MACHINE, k, "v", &v); }},
        {"RegValueExists", [](const char* k) { return RegValueExists(HKEY_LOCAL_MACHINE, k, "v") ? 1 : 0; }},
        {"RegDeleteValue", [](const char* k) { return RegDeleteValue(HKEY_LOCAL_MACHINE, k, "v"); }},
        {"RegQueryType", [](const char* k) { uint32_t t = 0; return RegQueryType(HKEY_LOCAL_MACHINE, k, "v", &t); }},
    };
}

// ...and those that succeed there.
std::vector<std::pair<const char*, RoutineCall>> SucceedOnFreshKey() {
    // RegGetDWORDDefault succeeds because it stores the default 5. RegEnumValueNames succeeds with
    // an empty list.
    return {
        {"RegSetDWORD", [](const char* k) { return RegSetDWORD(HKEY_LOCAL_MACHINE, k, "v", 1); }},
        {"RegSetString", [](const char* k) { return RegSetString(HKEY_LOCAL_MACHINE, k, "v", "x"); }},
        {"RegSetBinary", [](const char* k) { return RegSetBinary(HKEY_LOCAL_MACHINE, k, "v", "x", 1); }},
        {"RegGetDWORDDefault", [](const char* k) { uint32_t v = 0; return RegGetDWORDDefault(HKEY_LOCAL_MACHINE, k, "v", &v, 5); }},
        {"RegEnumValueNames", [](const char* k) { std::vector<std::string> n; return RegEnumValueNames(HKEY_LOCAL_MACHINE, k, &n); }},
    };
}

} // namespace

TEST_F(RegistryRoutines, EveryRoutineCreatesTheKeyEvenWhenItOnlyReads) {
    for (const auto& [what, call] : FailOnFreshKey()) {
        SCOPED_TRACE(what);
        // Each routine gets a subkey named after itself, so none finds a key created by another.
        std::string sub = std::string("Software\\velodar\\app\\") + what;
        ASSERT_FALSE(KeyExists(sub.c_str()));
        // Even a routine that fails must leave the key created, as the next check shows.
        EXPECT_EQ(call(sub.c_str()), 0) << "nothing is stored there";
        EXPECT_TRUE(KeyExists(sub.c_str()));
    }
    for (const auto& [what, call] : SucceedOnFreshKey()) {
        SCOPED_TRACE(what);
        std::string sub = std::string("Software\\velodar\\app\\") + what;
        EXPECT_EQ(call(sub.c_str()), 1);
        EXPECT_TRUE(KeyExists(sub.c_str()));
    }
}

TEST_F(RegistryRoutines, GetDWORDDefaultWritesTheDefaultOnlyWhenNoDWORDIsThere) {
    struct Case {
        const char* what;
        uint32_t type;     // 0: no value stored
        std::string bytes;
        uint32_t expected; // read back with the default 5
    };
    // The default passed below is 5, so every case whose expected value is 5 has its stored value
    // replaced.
    const Case cases[] = {
        {"missing", 0, "", 5},
        {"a DWORD", REG_DWORD, std::string("\x07\x00\x00\x00", 4), 7},
        {"a DWORD of 0", REG_DWORD, std::string(4, '\0'), 0},
        {"a high DWORD", REG_DWORD, "\xff\xff\xff\xff", 0xffffffffu},
        {"too short", REG_DWORD, std::string("\x07\x00", 2), 5},
        {"empty", REG_DWORD, "", 5},
        {"too long", REG_DWORD, std::string("\x07\x00\x00\x00\x00\x00\x00\x00", 8), 5},
        {"4 bytes of binary", REG_BINARY, std::string("\x07\x00\x00\x00", 4), 5},
        {"4 bytes of text", REG_SZ, "1234", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.type != 0)
            Put(c.what, c.type, c.bytes);
        // Only a REG_DWORD of exactly four bytes counts. "too long", at eight bytes, and "4 bytes
        // of binary", with the wrong type, both fall through to the default.
        bool isDword = c.type == REG_DWORD && c.bytes.size() == 4;

        uint32_t plain = 12345;
        EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kApp, c.what, &plain), isDword ? 1 : 0);
        EXPECT_EQ(plain, isDword ? c.expected : 12345u) << "a failed read leaves the variable";

        uint32_t out = 12345;
        // Returns 1 both when it finds a DWORD and when it writes the default.
        EXPECT_EQ(RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, c.what, &out, 5), 1);
        EXPECT_EQ(out, c.expected);
        uint32_t type = 0;
        ASSERT_EQ(RegQueryType(HKEY_LOCAL_MACHINE, kApp, c.what, &type), 1);
        EXPECT_EQ(type, REG_DWORD);
        // Anything that was not a proper DWORD, including the text "1234", is now stored as type
        // REG_DWORD holding the default 5 in four-byte form.
        EXPECT_EQ(Get(c.what), isDword ? c.bytes : std::string("\x05\x00\x00\x00", 4));
    }
}

TEST_F(RegistryRoutines, BinaryValuesComeBackByteForByte) {
    std::string history(600, '\0'); // 30 zero-filled user IDs of 20 bytes
    std::memcpy(history.data(), "first", 5);
    std::memcpy(history.data() + 20, "second", 6);
    std::string allBytes;
    // All 256 byte values, including zero and the high bytes, check that binary data gets no text
    // handling.
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"one zero", std::string(1, '\0')},
        {"history", history},
        {"every byte", allBytes},
        {"password", std::string("\x9a\x00\x13\xff\x00\x00\x41\x42\x00\x01\x02\x03", 12)},
        {"large", std::string(200000, '\x7e')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, name, bytes.data(),
                               static_cast<uint32_t>(bytes.size())),
                  1);
        // Get compares exact bytes, so an embedded or trailing zero that was dropped or added
        // would show here.
        EXPECT_EQ(Get(name), bytes);
        uint32_t type = 0;
        EXPECT_EQ(RegQueryType(HKEY_LOCAL_MACHINE, kApp, name, &type), 1);
        EXPECT_EQ(type, REG_BINARY);
    }
    // An empty value is there, also when written from no buffer at all; a
    // missing one is not.
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, "no buffer", nullptr, 0), 1);
    EXPECT_EQ(Get("no buffer"), "");
    // A null buffer with a non-zero size is refused with 0, and the stored empty value stays as it
    // was.
    EXPECT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, "no buffer", nullptr, 1), 0);
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kApp, "empty"));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kApp, "never written"));
    EXPECT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, kApp, "empty"), 1);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kApp, "empty"));
    // Deleting a value that is already gone returns 0.
    EXPECT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, kApp, "empty"), 0);
}

TEST_F(RegistryRoutines, TextIsStoredWithoutItsTerminator) {
    const std::pair<const char*, const char*> cases[] = {
        {"UserID", "hong12"},
        {"ServerName", "음악 모음 서버"}, // UTF-8: the size counts bytes
        {"DownloadPath", ""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kApp, name, text), 1);
        uint32_t length = 0;
        ASSERT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, kApp, name, nullptr, &length), 1);
        // The stored length counts bytes without a terminator. For the multi-byte UTF-8 server
        // name, that is more than its character count.
        EXPECT_EQ(length, std::strlen(text));

        // Read into a zero-filled buffer of fixed capacity, as the getters do.
        char buf[51] = {};
        // The capacity is one byte less than the buffer, so the last zero always remains as a
        // terminator and EXPECT_STREQ can read the result.
        length = sizeof buf - 1;
        ASSERT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, kApp, name, buf, &length), 1);
        EXPECT_STREQ(buf, text);
        uint32_t type = 0;
        EXPECT_EQ(RegQueryType(HKEY_LOCAL_MACHINE, kApp, name, &type), 1);
        EXPECT_EQ(type, REG_SZ);
    }
    // A null string is refused with 0.
    EXPECT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kApp, "null", nullptr), 0);
}

TEST_F(RegistryRoutines, KeyAndValueNamesIgnoreCase) {
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoLogin", 1), 1);
    uint32_t v = 0;
    // Both the key path and the value name are matched without regard to case.
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, "SOFTWARE\\VELODAR\\APP", "autologin", &v), 1);
    EXPECT_EQ(v, 1u);
    // A write under another spelling replaces the same value instead of adding a second one.
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, "software\\Velodar\\App", "AUTOLOGIN", 0), 1);
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoLogin", &v), 1);
    EXPECT_EQ(v, 0u);
    std::vector<std::string> names;
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, kApp, &names), 1);
    // Only one name is listed, and it keeps the spelling from its creation even after the write
    // with "AUTOLOGIN".
    EXPECT_EQ(names, std::vector<std::string>{"AutoLogin"});
    // The other root is another tree.
    EXPECT_EQ(RegGetDWORD(HKEY_CURRENT_USER, kApp, "AutoLogin", &v), 0);
}

TEST_F(RegistryRoutines, EnumerationGivesCreationOrder) {
    const char* msg = "Software\\velodar\\app\\msg";
    // The names are not sorted: "10" stays before "2", and "Zeta" before "alpha".
    for (const char* name : {"10", "2", "Zeta", "alpha", "3"})
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, msg, name, "sender|0|0|text"), 1);
    // Overwriting an existing value keeps its place.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, msg, "2", "sender|0|1|text"), 1); // stays second
    // Deleting by "zeta" removes "Zeta", and the new DWORD under that name goes to the end.
    ASSERT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, msg, "zeta"), 1);
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, msg, "Zeta", 1), 1); // now last
    // The "stale" entry checks that enumeration replaces the vector's contents instead of
    // appending to them.
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, msg, &names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"10", "2", "alpha", "3", "Zeta"}));

    // An absent key lists no names and still returns success.
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, "Software\\velodar\\empty", &names), 1);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryRoutines, ValueLargerThanTheBufferFailsAndReportsItsSize) {
    std::string twenty(20, 'x');
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, "v", twenty.data(), 20), 1);
    char buf[32] = {};
    uint32_t length = 19;
    // Nineteen bytes of room for a twenty-byte value fails. The needed size comes back in length
    // and the buffer is left untouched.
    EXPECT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, kApp, "v", buf, &length), 0);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(buf[0], '\0');
    // Without a length to give the room, the read fails.
    EXPECT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, kApp, "v", buf, nullptr), 0);

    // RegValueExists reads into 1024 bytes: a longer value counts as absent.
    std::string k1(1024, 'a'), k2(1025, 'a');
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, "1024", k1.data(), 1024), 1);
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kApp, "1025", k2.data(), 1025), 1);
    // 1024 bytes fit RegValueExists's buffer exactly, while 1025 do not, so the longer value reads
    // as missing although it is stored.
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kApp, "1024"));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kApp, "1025"));
}

TEST_F(RegistryRoutines, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 150;
    const char* shared = "Software\\velodar\\shared"; // absent: both race to create it
    CRegistry::Instance().Close(); // no open connection may cross the fork
    // Each child blocks reading the pipe. When the parent closes the write end, both get EOF at
    // the same moment and start writing together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[2];
    for (int p = 0; p < 2; ++p) {
        kids[p] = fork();
        ASSERT_GE(kids[p], 0);
        if (kids[p] == 0) {
            // If the alarm fires, SIGALRM's default action kills the child, so WIFEXITED is false
            // and the parent's check fails instead of waiting forever.
            alarm(120); // a hung child must not hang the test run
            // The child must drop its own copy of the write end, or its read would never see EOF.
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1); // returns at EOF: both start together
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                // Values are p*100000+i, for example 100007 for p=1 and i=7, so every value also
                // shows which process wrote it.
                failures += RegSetDWORD(HKEY_LOCAL_MACHINE, shared, name.c_str(),
                                        static_cast<uint32_t>(p * 100000 + i)) ? 0 : 1;
            }
            // _exit leaves the child without running the test framework's exit handlers in a
            // forked copy.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    close(go[0]);
    // Closing the last write end in the parent is what releases both children.
    close(go[1]);
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    std::vector<std::string> names;
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, shared, &names), 1);
    // All 300 names must be present, with none lost to the other process's writes.
    EXPECT_EQ(names.size(), static_cast<size_t>(2 * kValues));
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kValues; ++i) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            uint32_t v = 0;
            ASSERT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, shared, name.c_str(), &v), 1) << name;
            EXPECT_EQ(v, static_cast<uint32_t>(p * 100000 + i));
        }
}

TEST_F(RegistryRoutines, CorruptRegistryFileGivesFailuresAndLosesNothing) {
    std::string garbage;
    for (int i = 0; i < 8192; ++i)
        garbage += static_cast<char>((i * 131 + 7) & 0xff);
    const auto path = home / CRegistry::kFileName;
    test::WriteFile(path, garbage);

    for (const auto& [what, call] : FailOnFreshKey()) {
        SCOPED_TRACE(what);
        // The routines that succeed on a fresh key must fail here too.
        EXPECT_EQ(call(kApp), 0);
    }
    for (const auto& [what, call] : SucceedOnFreshKey()) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(kApp), 0);
    }
    uint32_t v = 77;
    // Unlike a missing value, an unreadable file leaves the caller's preset 77 in place and
    // reports 0.
    EXPECT_EQ(RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, "VERSION", &v, 1), 0);
    EXPECT_EQ(v, 77u) << "the caller's preset value stays";
    EXPECT_EQ(test::ReadFile(path), garbage) << "a broken file is never overwritten";

    // Once the file is taken away, the registry works again without a restart.
    std::filesystem::remove(path);
    // A fresh file is created on the next call, so the default is stored and read back as 1.
    EXPECT_EQ(RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, "VERSION", &v, 1), 1);
    EXPECT_EQ(v, 1u);
}
