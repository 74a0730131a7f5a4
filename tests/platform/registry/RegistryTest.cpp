/*
 * Exercises CRegistry, a store of keys and typed values kept in one SQLite file with separate root
 * trees. Each fixture test works on a fresh file in its own temporary folder and often reads back
 * through a second CRegistry, so the checks cover what the file holds. The cases cover path
 * lookup, value round trips, short buffers, enumeration order, key deletion and stale handles, the
 * file mode, broken files, concurrent writers, and the shared instance that follows VELODAR_HOME.
 */
#include "platform/registry/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace velodar;

namespace {

constexpr int kLM = CRegistry::kLocalMachine;
constexpr int kCU = CRegistry::kCurrentUser;
const char* const kApp = "Software\\velodar\\app";

// Reads a value into a buffer of exactly its size.
long Read(CRegistry& reg, const CRegKey& key, const char* name, uint32_t* type, std::string* out) {
    // The first query passes no buffer and learns the size. The second fills a buffer of that
    // size, and only the bytes it reports are kept.
    uint32_t size = 0;
    long rc = reg.QueryValue(key, name, type, nullptr, &size);
    if (rc != REG_OK)
        return rc;
    std::string buf(size, '\0');
    rc = reg.QueryValue(key, name, type, buf.data(), &size);
    // out is written only on success, so a caller's old contents show that a read failed.
    if (rc == REG_OK)
        *out = buf.substr(0, size);
    return rc;
}

class RegistryFile : public ::testing::Test {
protected:
    std::string DbPath() const { return (dir / CRegistry::kFileName).string(); }
    test::TempDir dir;
};

} // namespace

TEST_F(RegistryFile, CreateKeyMakesThePathAndLookupIgnoresCaseAndStraySeparators) {
    CRegistry reg(DbPath());
    CRegKey key, other;
    // Opening fails before creation. CreateKey then makes every missing key on the path, so the
    // parent opens too.
    EXPECT_EQ(reg.OpenKey(kLM, kApp, &key), REG_NOT_FOUND);
    ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);

    EXPECT_EQ(reg.OpenKey(kLM, "Software\\velodar", &other), REG_OK);
    // Case differences and leading, trailing or doubled backslashes all find the same key, and
    // CreateKey on an existing path returns that key rather than a second one.
    for (const char* spelling : {"SOFTWARE\\VELODAR\\APP", "software\\Velodar\\aPP",
                                 "\\Software\\\\velodar\\app\\"}) {
        SCOPED_TRACE(spelling);
        ASSERT_EQ(reg.OpenKey(kLM, spelling, &other), REG_OK);
        EXPECT_EQ(other.id, key.id);
        ASSERT_EQ(reg.CreateKey(kLM, spelling, &other), REG_OK);
        EXPECT_EQ(other.id, key.id);
    }
    // The two roots are separate trees in the same file.
    EXPECT_EQ(reg.OpenKey(kCU, kApp, &other), REG_NOT_FOUND);
    ASSERT_EQ(reg.CreateKey(kCU, kApp, &other), REG_OK);
    EXPECT_NE(other.id, key.id);

    // 7 is neither root, and a default CRegKey names no key, so both count as invalid handles.
    EXPECT_EQ(reg.CreateKey(7, kApp, &other), REG_INVALID_HANDLE);
    EXPECT_EQ(reg.SetValue(CRegKey{}, "x", REG_DWORD, "abcd", 4), REG_INVALID_HANDLE);
}

TEST_F(RegistryFile, ValuesKeepTypeBytesAndSizeAcrossReopen) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string bytes;
    };
    // 70000 bytes is more than a 16-bit size can hold. Byte i is i*7 cut to 8 bits, so byte 40 is
    // 280 & 0xff = 0x18.
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    // The cases cover empty values of two types, embedded NULs, UTF-8 text, the unnamed value and
    // the large blob.
    const std::vector<Case> cases = {
        {"empty binary", REG_BINARY, ""},
        {"empty text", REG_SZ, ""},
        {"zeros inside", REG_BINARY, std::string("a\0b\0\0", 5)},
        {"dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {"korean", REG_SZ, "공유가능 서버만 보임"},
        {"", REG_SZ, "the unnamed value"},
        {"big", REG_BINARY, big},
    };
    {
        // Written in a scope so this registry is gone before a second one reads the file.
        CRegistry reg(DbPath());
        CRegKey key;
        ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);
        for (const Case& c : cases)
            ASSERT_EQ(reg.SetValue(key, c.name, c.type, c.bytes.data(),
                                   static_cast<uint32_t>(c.bytes.size())),
                      REG_OK)
                << c.name;
    }
    CRegistry reg(DbPath());
    CRegKey key;
    ASSERT_EQ(reg.OpenKey(kLM, kApp, &key), REG_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0;
        // The sentinel must be replaced even by the empty values, which shows they read back as
        // empty rather than not at all.
        std::string got = "sentinel";
        ASSERT_EQ(Read(reg, key, c.name, &type, &got), REG_OK);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(got, c.bytes);
    }
    uint32_t size = 0;
    // A name with no value gives REG_NOT_FOUND.
    EXPECT_EQ(reg.QueryValue(key, "missing", nullptr, nullptr, &size), REG_NOT_FOUND);
    EXPECT_EQ(reg.QueryValue(key, nullptr, nullptr, nullptr, &size), REG_OK); // null name = ""
}

TEST_F(RegistryFile, TooSmallBufferFailsWithTheSizeNeededAndIsLeftAlone) {
    CRegistry reg(DbPath());
    CRegKey key;
    ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);
    ASSERT_EQ(reg.SetValue(key, "v", REG_BINARY, "0123456789", 10), REG_OK);

    char buf[16];
    std::fill(std::begin(buf), std::end(buf), '#');
    // The buffer is one byte short of the 10 stored, so the call fails with REG_MORE_DATA, sets
    // length to the 10 needed and writes nothing into buf.
    uint32_t length = 9;
    uint32_t type = 0;
    EXPECT_EQ(reg.QueryValue(key, "v", &type, buf, &length), REG_MORE_DATA);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::string(buf, 16), std::string(16, '#'));

    length = 10;
    // An exact fit succeeds, and the byte after the data stays '#', so no terminator is added.
    EXPECT_EQ(reg.QueryValue(key, "v", &type, buf, &length), REG_OK);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(buf[10], '#');
    EXPECT_EQ(type, REG_BINARY);

    std::string name;
    length = 3;
    // EnumValue reports a short buffer the same way.
    EXPECT_EQ(reg.EnumValue(key, 0, &name, &type, buf, &length), REG_MORE_DATA);
    EXPECT_EQ(length, 10u);
    // A data buffer without a length pointer is rejected.
    EXPECT_EQ(reg.QueryValue(key, "v", &type, buf, nullptr), REG_INVALID_PARAMETER);
}

TEST_F(RegistryFile, EnumerationFollowsCreationOrderAndReplacingKeepsThePlace) {
    CRegistry reg(DbPath());
    CRegKey key;
    ASSERT_EQ(reg.CreateKey(kLM, "Software\\velodar\\app\\msg", &key), REG_OK);
    for (const char* name : {"Alpha", "beta", "Gamma", "7"})
        ASSERT_EQ(reg.SetValue(key, name, REG_SZ, "x", 1), REG_OK);
    // Replaced under another spelling: the first spelling and place stay.
    ASSERT_EQ(reg.SetValue(key, "ALPHA", REG_DWORD, "abcd", 4), REG_OK);
    // Deleted and made again: goes to the end.
    ASSERT_EQ(reg.DeleteValue(key, "BETA"), REG_OK);
    // The value is already gone, whichever spelling is used.
    EXPECT_EQ(reg.DeleteValue(key, "beta"), REG_NOT_FOUND);
    ASSERT_EQ(reg.SetValue(key, "beta", REG_SZ, "y", 1), REG_OK);

    std::vector<std::string> names;
    ASSERT_EQ(reg.EnumValueNames(key, &names), REG_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Gamma", "7", "beta"}));

    for (uint32_t i = 0; i < names.size(); ++i) {
        std::string name;
        EXPECT_EQ(reg.EnumValue(key, i, &name, nullptr, nullptr, nullptr), REG_OK);
        EXPECT_EQ(name, names[i]);
    }
    // Index 4 equals the value count, the first index past the end; null outputs are accepted.
    EXPECT_EQ(reg.EnumValue(key, 4, nullptr, nullptr, nullptr, nullptr), REG_NO_MORE_ITEMS);

    uint32_t type = 0;
    std::string data;
    // A lower-case lookup finds the value stored under Alpha, with the type and data of its
    // replacement.
    ASSERT_EQ(Read(reg, key, "alpha", &type, &data), REG_OK);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, "abcd");
}

TEST_F(RegistryFile, DeleteKeyRefusesSubKeysAndOldHandlesThenFail) {
    CRegistry reg(DbPath());
    CRegKey child, parent;
    ASSERT_EQ(reg.CreateKey(kLM, "a\\b", &child), REG_OK);
    ASSERT_EQ(reg.OpenKey(kLM, "a", &parent), REG_OK);
    ASSERT_EQ(reg.SetValue(child, "v", REG_SZ, "x", 1), REG_OK);

    // Deleting a key that still has a subkey is refused, here matched as A without regard to case,
    // and deleting the empty path is refused too.
    EXPECT_EQ(reg.DeleteKey(kLM, "A"), REG_ACCESS_DENIED);
    EXPECT_EQ(reg.DeleteKey(kLM, ""), REG_ACCESS_DENIED);
    EXPECT_EQ(reg.DeleteKey(kLM, "a\\nothing"), REG_NOT_FOUND);
    // A key that holds values can still be deleted when it has no subkeys.
    ASSERT_EQ(reg.DeleteKey(kLM, "A\\B"), REG_OK);

    uint32_t size = 0;
    // The old handle now fails: writing gives REG_KEY_DELETED and reading gives REG_NOT_FOUND.
    EXPECT_EQ(reg.SetValue(child, "v", REG_SZ, "x", 1), REG_KEY_DELETED);
    EXPECT_EQ(reg.QueryValue(child, "v", nullptr, nullptr, &size), REG_NOT_FOUND);
    EXPECT_EQ(reg.OpenKey(kLM, "a\\b", &child), REG_NOT_FOUND);
    ASSERT_EQ(reg.CreateKey(kLM, "a\\b", &child), REG_OK);
    EXPECT_EQ(reg.QueryValue(child, "v", nullptr, nullptr, &size), REG_NOT_FOUND)
        << "a re-created key must not find the old key's values";
    ASSERT_EQ(reg.DeleteKey(kLM, "a\\b"), REG_OK);
    // With its only child gone, a can be deleted.
    EXPECT_EQ(reg.DeleteKey(kLM, "a"), REG_OK);
}

TEST_F(RegistryFile, FileIsCreatedForTheOwnerOnly) {
    mode_t old = umask(0); // so the mode seen is the one chosen, not the umask's
    {
        CRegistry reg(DbPath());
        CRegKey key;
        ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);
        ASSERT_EQ(reg.SetValue(key, "v", REG_DWORD, "abcd", 4), REG_OK);
    }
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(DbPath().c_str(), &st), 0);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryFile, BrokenFilesGiveFailuresAndAreLeftUntouched) {
    const std::string garbage = "\x13\x37 this is not a database \xff\xfe" + std::string(3000, 'z');
    // A valid 16-byte SQLite header followed by filler, 4096 bytes in all.
    const std::string badHeader = std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a');
    struct Case {
        const char* what;
        std::string bytes; // empty: build a database with foreign tables of our names
    };
    for (const Case& c : {Case{"garbage bytes", garbage}, Case{"header then garbage", badHeader},
                          Case{"foreign tables", ""}}) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        const std::string path = (d / CRegistry::kFileName).string();
        // This case makes a real database whose tables carry the registry's table names but other
        // columns.
        if (c.bytes.empty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE reg_values(x); CREATE TABLE reg_keys(y);",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        } else {
            test::WriteFile(path, c.bytes);
        }
        // The bytes are saved before any call, to prove afterwards that the failing calls wrote
        // nothing.
        const std::string before = test::ReadFile(path);

        CRegistry reg(path);
        CRegKey key;
        EXPECT_NE(reg.CreateKey(kLM, kApp, &key), REG_OK);
        EXPECT_NE(reg.OpenKey(kLM, kApp, &key), REG_OK);
        EXPECT_NE(reg.DeleteKey(kLM, kApp), REG_OK);
        uint32_t size = 0;
        std::vector<std::string> names;
        EXPECT_NE(reg.SetValue(key, "v", REG_DWORD, "abcd", 4), REG_OK);
        EXPECT_NE(reg.QueryValue(key, "v", nullptr, nullptr, &size), REG_OK);
        EXPECT_NE(reg.EnumValueNames(key, &names), REG_OK);
        // Closed before comparing, so anything written on close is caught by the check.
        reg.Close();
        EXPECT_EQ(test::ReadFile(path), before);
    }
}

TEST_F(RegistryFile, ManyThreadsAndConnectionsLoseNoWrite) {
    // 6 threads times 40 values gives 240 distinct names of the form t/i under one key, so the
    // final count shows whether any write was lost.
    constexpr int kThreads = 6;
    constexpr int kValues = 40;
    CRegistry shared(DbPath());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use a connection of their own, so the file lock and
            // its busy wait are exercised too, not only the mutex.
            CRegistry own(DbPath());
            CRegistry& reg = (t % 2) ? own : shared;
            for (int i = 0; i < kValues; ++i) {
                CRegKey key;
                std::string name = std::to_string(t) + "/" + std::to_string(i);
                // Every iteration creates the same key again, so concurrent CreateKey calls must
                // all land on one key for the final count to hold.
                if (reg.CreateKey(kLM, "Software\\velodar\\threads", &key) != REG_OK ||
                    reg.SetValue(key, name.c_str(), REG_SZ, name.data(),
                                 static_cast<uint32_t>(name.size())) != REG_OK)
                    ADD_FAILURE() << "write failed: " << name;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    CRegKey key;
    std::vector<std::string> names;
    ASSERT_EQ(shared.OpenKey(kLM, "Software\\velodar\\threads", &key), REG_OK);
    ASSERT_EQ(shared.EnumValueNames(key, &names), REG_OK);
    EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kValues));
}

// Instance is one registry for the process, and its file follows VELODAR_HOME. A key opened in the
// first folder is invalid once the variable points elsewhere, the second folder gets a file of its
// own, and switching back finds the first value.
TEST(RegistryInstance, FollowsTheProgramFolderWhenItChanges) {
    test::TempDir first, second;
    CRegistry& reg = CRegistry::Instance();
    setenv("VELODAR_HOME", first.Str().c_str(), 1);
    CRegKey key;
    ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);
    ASSERT_EQ(reg.SetValue(key, "where", REG_SZ, "first", 5), REG_OK);

    setenv("VELODAR_HOME", second.Str().c_str(), 1);
    EXPECT_EQ(reg.SetValue(key, "where", REG_SZ, "second", 6), REG_INVALID_HANDLE)
        << "a key of the first file must not reach the second";
    CRegKey key2;
    EXPECT_EQ(reg.OpenKey(kLM, kApp, &key2), REG_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::exists(second / CRegistry::kFileName));

    setenv("VELODAR_HOME", first.Str().c_str(), 1);
    ASSERT_EQ(reg.OpenKey(kLM, kApp, &key2), REG_OK);
    std::string got;
    ASSERT_EQ(Read(reg, key2, "where", nullptr, &got), REG_OK);
    EXPECT_EQ(got, "first");

    // Closed and unset so later tests do not reach this temporary folder.
    reg.Close();
    unsetenv("VELODAR_HOME");
}
