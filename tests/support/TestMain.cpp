// The one main of every test program. It makes sure no test can reach the
// real user's configuration: the XDG folders point into a private temporary
// folder for the whole run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velodar-xdg-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
        setenv("XDG_CONFIG_HOME", (tmpl + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (tmpl + "/Documents").c_str(), 1);
        setenv("HOME", tmpl.c_str(), 1);
        // No test may reach the desktop's real keyring; a test that wants a
        // Secret Service starts a private bus and runs its inner cases there,
        // marked by VELODAR_PRIVATE_BUS.
        if (!std::getenv("VELODAR_PRIVATE_BUS"))
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
}
