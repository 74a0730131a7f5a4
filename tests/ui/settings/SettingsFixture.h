/*
 * Gives each settings test isolated storage and a host that answers without windows. SetUp points
 * the program's environment variables into one temporary folder, then creates and opens the
 * database there. TearDown resets the shared timing, closes the database and restores the
 * environment before the folder is released. Tests build dialogs against the recording host and
 * read back what was saved with the two registry helpers.
 */
#pragma once
// The settings dialog's tests: per test a fresh program folder (its own
// registry file and an empty "velodar.dat"), a private XDG_CONFIG_HOME for
// the autostart entry and a private HOME for the folder picker's start; a
// settings host that records boxes, questions, pickers and previews.

#include "engine/core/EngineTiming.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "support/TempDir.h"
#include "support/qt/LiveCore.h"
#include "ui/settings/SettingsHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velodar::test {

class RecordingSettingsHost : public ISettingsHost {
public:
    // The text is recorded before onMessage runs, so the callback already finds it in messages.
    void ShowMessage(QWidget*, const std::string& text) override {
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
    }
    bool AskYesNo(QWidget*, const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    std::optional<std::string> ChooseFolder(QWidget*, const std::string& title,
                                            const std::string& startFolder) override {
        pickerTitles.push_back(title);
        pickerStarts.push_back(startFolder);
        // An empty queue answers as a cancelled picker; a queued nullopt does the same but uses up
        // its turn.
        if (chosen.empty())
            return std::nullopt;
        auto next = chosen.front();
        chosen.pop_front();
        return next;
    }
    void FatalDatabaseError(const std::string& text) override { fatal.push_back(text); }
    void OpenIllegalShareScan() override { ++scans; }
    void ShowNoticePreview(const std::string& text) override { previews.push_back(text); }

    std::vector<std::string> messages;
    // What the window looks like behind a box, while it is up.
    std::function<void(const std::string& text)> onMessage;
    std::vector<std::string> questions;
    // Every question gets this same answer until a test changes it.
    bool answer = true;
    std::deque<std::optional<std::string>> chosen; // the picker's answers in turn
    std::vector<std::string> pickerTitles;
    std::vector<std::string> pickerStarts;
    std::vector<std::string> fatal;
    int scans = 0;
    std::vector<std::string> previews;
};

// Every value under the program's settings key: name -> stored bytes.
inline std::map<std::string, std::string> SettingsSnapshot() {
    std::map<std::string, std::string> values;
    std::vector<std::string> names;
    RegEnumValueNames(HKEY_LOCAL_MACHINE, kAppKey, &names);
    for (const std::string& name : names) {
        std::uint32_t length = 0;
        // Asks first with no buffer to learn the length, then reads into a buffer of that size and
        // trims it to the length given back.
        RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name.c_str(), nullptr, &length);
        std::string bytes(length, '\0');
        RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name.c_str(), bytes.data(), &length);
        bytes.resize(length);
        values[name] = bytes;
    }
    return values;
}

inline std::uint32_t StoredDword(const char* name) {
    // If the read leaves value untouched, the test sees this preset instead of a plausible zero.
    std::uint32_t value = 0xDEADBEEF;
    RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, &value);
    return value;
}

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        // Saved so TearDown can put HOME back; an unset HOME comes back as an empty one.
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        userHome = home->Str() + "/user";
        std::filesystem::create_directories(userHome);
        setenv("HOME", userHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home->Str() + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home->Str() + "/docs").c_str(), 1);
        const std::string dat = home->Str() + "/" + kAppDatabaseFile;
        // A fatal assertion here skips the test body if either step does not return 1.
        ASSERT_EQ(CreateAppDatabaseFile(dat), 1);
        ASSERT_EQ(g_AppDatabase.Open(dat), 1);
    }
    void TearDown() override {
        // Tests lower databaseStepBoundMs, so the timing is reset before the next test runs.
        g_Timing.Reset();
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        unsetenv("VELODAR_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("HOME", oldHome.c_str(), 1);
        // Released last, after the database is closed and the variables no longer name the folder.
        home.reset();
    }

    std::unique_ptr<TempDir> home;
    std::string userHome;
    std::string oldHome;
    RecordingSettingsHost host;
};

} // namespace velodar::test
