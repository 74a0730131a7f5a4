// The remembered password in the desktop's Secret Service. The outer test
// starts this same program again inside a private session bus with its own
// gnome-keyring (dbus-run-session), so no real user's keyring is touched; it
// is skipped, visibly, where the machine lacks those tools.

#include "StoreFixture.h"

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AutoStartEntry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velodar::test {
namespace {

// Set in the environment of the inner run; it makes the outer test skip itself and lets the
// SecretServiceInner tests run, which skip without it.
constexpr const char* kInnerFlag = "VELODAR_SECRET_SERVICE_INNER";

bool OnPath(const std::string& tool) {
    // Asks the shell's command -v for the tool; any nonzero status from std::system, a failed
    // shell included, counts as missing.
    std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Wraps text in single quotes for sh and turns each quote inside into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(SecretService, PasswordKeptInAPrivateKeyring) {
    if (std::getenv(kInnerFlag))
        GTEST_SKIP() << "this is the inner run";
    if (!CPasswordVault::Compiled())
        GTEST_SKIP() << "built without libsecret: the Secret Service path is not tested";
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing: the Secret Service path is not tested";

    // Inside the private bus, the keyring daemon is unlocked with the piped password and only its
    // secrets component. exec then replaces the shell with this same executable, running just the
    // inner tests and writing all output to inner.log.
    std::string inner = "printf 'velodar-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec " +
        ShellQuote(RunningProgramPath()) + " --gtest_filter='SecretServiceInner.*' >inner.log 2>&1";
    TempDir work;
    // Runs from a temporary folder so inner.log lands there; timeout ends the whole run after 120
    // seconds if the bus or keyring hangs.
    std::string cmd = "cd " + ShellQuote(work.Str()) + " && " + kInnerFlag + "=1 VELODAR_PRIVATE_BUS=1 timeout 120 dbus-run-session -- sh -c " +
        ShellQuote(inner) + " 2>/dev/null";
    int rc = std::system(cmd.c_str());
    std::string log = ReadFile(work / "inner.log");
    EXPECT_EQ(rc, 0) << log;
    // Both the exit status and the log's summary must show the two inner tests passing, and the
    // log is printed when either check fails.
    EXPECT_NE(log.find("[  PASSED  ] 2 tests"), std::string::npos) << log;
}

class SecretServiceInner : public StoreFixture {
protected:
    void SetUp() override {
        if (!std::getenv(kInnerFlag))
            GTEST_SKIP() << "runs only inside SecretService.PasswordKeptInAPrivateKeyring";
        StoreFixture::SetUp();
        // Switches back to Auto after the fixture's RegistryOnly, so the vault can use the private
        // keyring this process was started with.
        CPasswordVault::SetMode(EVaultMode::Auto);
    }
};

TEST_F(SecretServiceInner, PasswordGoesToTheKeyringNotTheRegistry) {
    // Without a usable vault, the checks below would test only the registry path.
    ASSERT_TRUE(CPasswordVault::Usable());
    g_AppDatabase.SetUserID("alice");
    // An enciphered copy from before the keyring was there goes away.
    RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, "UserPW", "0123456789ab", 12);
    ASSERT_EQ(g_AppDatabase.SetUserPW("s3cr'et"), 1);
    uint32_t length = 0;
    // The size query finds no UserPW value, so the older registry copy was removed once the
    // keyring took the password.
    EXPECT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, "UserPW", nullptr, &length), 0);
    std::string out;
    ASSERT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "s3cr'et");
    std::string direct;
    // Lookup goes to the vault directly, showing that the value is kept in the keyring under the
    // user ID.
    EXPECT_EQ(CPasswordVault::Lookup("alice", &direct), 1);
    EXPECT_EQ(direct, "s3cr'et");
}

TEST_F(SecretServiceInner, EachUserHasItsOwnEntryAndTheRegistryStillServesOthers) {
    g_AppDatabase.SetUserID("bob");
    ASSERT_EQ(g_AppDatabase.SetUserPW("bobpw"), 1);
    g_AppDatabase.SetUserID("carol");
    std::string out = "x";
    // carol has no keyring entry and no value in this test's fresh registry, so the read returns
    // 0.
    EXPECT_EQ(g_AppDatabase.GetUserPW(&out), 0) << "carol has nothing stored";
    // RegistryOnly forces the write into the registry and leaves the keyring with no entry for
    // carol.
    CPasswordVault::SetMode(EVaultMode::RegistryOnly);
    ASSERT_EQ(g_AppDatabase.SetUserPW("carolpw"), 1); // an older registry copy
    CPasswordVault::SetMode(EVaultMode::Auto);
    // Back in Auto, carol's password is still found, read from her registry copy.
    ASSERT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "carolpw");
    g_AppDatabase.SetUserID("bob");
    ASSERT_EQ(g_AppDatabase.GetUserPW(&out), 1);
    EXPECT_EQ(out, "bobpw");
    // Clear removes bob's keyring entry, after which Lookup returns 0.
    EXPECT_EQ(CPasswordVault::Clear("bob"), 1);
    std::string gone;
    EXPECT_EQ(CPasswordVault::Lookup("bob", &gone), 0);
}

} // namespace
} // namespace velodar::test
