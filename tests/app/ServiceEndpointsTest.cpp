// The service endpoints are installation settings: read with their defaults,
// never written back.

#include "app/ServiceEndpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "support/TempDir.h"

using namespace velodar;

namespace {

class ServiceEndpointsTest : public ::testing::Test {
protected:
    // Each test gets a fresh home folder with a newly created, opened velodar.dat, so no endpoint
    // value is set beforehand.
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::string dat = home->Str() + "/" + kAppDatabaseFile;
        ASSERT_TRUE(CreateAppDatabaseFile(dat));
        ASSERT_EQ(g_AppDatabase.Open(dat), 1);
    }
    void TearDown() override {
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    std::unique_ptr<test::TempDir> home;
};

} // namespace

TEST_F(ServiceEndpointsTest, DefaultsWhenNothingIsSetAndNothingIsWritten) {
    const CServiceEndpoints e = ReadServiceEndpoints();
    EXPECT_FALSE(e.listHost.empty());
    EXPECT_EQ(e.listPort, 3823);
    // With nothing set, the cash host follows the list host and the auth host follows the cash
    // host.
    EXPECT_EQ(e.cashHost, e.listHost);
    EXPECT_EQ(e.cashPort, 2303);
    EXPECT_EQ(e.authHost, e.cashHost);
    EXPECT_EQ(e.authPort, 7296);
    EXPECT_EQ(e.probePort, 7296);
    EXPECT_FALSE(e.webHost.empty());
    EXPECT_EQ(e.loginAnswerTimeoutMs, 30000);
    // Reading the endpoints with their defaults must leave every one of these values unset.
    for (const char* name : {"ListServerAddress", kListServerPortValue, kCashServerAddressValue,
                             kCashServerPortValue, kAuthServerPortValue, kProbeServerPortValue,
                             kLoginAnswerTimeoutValue})
        EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kAppKey, name)) << name;
}

TEST_F(ServiceEndpointsTest, SetValuesAreReadAndBadPortsFallBack) {
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.2");
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, kCashServerAddressValue, "127.0.0.3");
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, 40001);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, 40002);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, 40003);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kProbeServerPortValue, 40004);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kLoginAnswerTimeoutValue, 3000);
    CServiceEndpoints e = ReadServiceEndpoints();
    EXPECT_EQ(e.loginAnswerTimeoutMs, 3000);
    EXPECT_EQ(e.listHost, "127.0.0.2");
    EXPECT_EQ(e.listPort, 40001);
    EXPECT_EQ(e.cashHost, "127.0.0.3");
    EXPECT_EQ(e.cashPort, 40002);
    // The auth host has no value of its own here, so it follows the cash host, which is set.
    EXPECT_EQ(e.authHost, "127.0.0.3");
    EXPECT_EQ(e.authPort, 40003);
    EXPECT_EQ(e.probePort, 40004);

    // A port of 0, one past the range, or a value of the wrong type is no port.
    const struct {
        const char* name;
        std::uint32_t value;
        bool asText;
    } bad[] = {
        {kListServerPortValue, 0, false},
        {kCashServerPortValue, 65536, false},
        {kAuthServerPortValue, 0xFFFFFFFFu, false},
        {kProbeServerPortValue, 0, true},
        {kLoginAnswerTimeoutValue, 999, false},
    };
    for (const auto& b : bad) {
        if (b.asText)
            RegSetString(HKEY_LOCAL_MACHINE, kAppKey, b.name, "8080");
        else
            RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, b.name, b.value);
    }
    e = ReadServiceEndpoints();
    EXPECT_EQ(e.listPort, 3823);
    EXPECT_EQ(e.cashPort, 2303);
    EXPECT_EQ(e.authPort, 7296);
    EXPECT_EQ(e.probePort, 7296);
    EXPECT_EQ(e.loginAnswerTimeoutMs, 30000) << "a bound under a second is none";
}
