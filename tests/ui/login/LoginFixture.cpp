/*
 * Builds and removes each login test's surroundings. SetUp points VELODAR_HOME and XDG_RUNTIME_DIR
 * at fresh folders, puts the password vault in registry-only mode, creates and opens a new app
 * database in the home folder, points the resource images at an empty folder and routes dialog
 * message boxes into `messages`. TearDown undoes these steps. The static helpers read settings
 * back through the registry routines and g_AppDatabase, and SendKey and ProcessEvents drive
 * widgets on the caller's thread.
 */
#include "LoginFixture.h"

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/PasswordVault.h"
#include "controls/skin/ResourceImages.h"
#include "ui/login/MessageBoxHook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace velodar::test {

void LoginFixture::SetUp() {
    home = std::make_unique<TempDir>();
    setenv("VELODAR_HOME", home->Str().c_str(), 1);
    // A short folder of our own: a socket path there stays far below the
    // 108-byte limit, and nothing reaches the desktop's runtime folder.
    char tmpl[] = "/tmp/vlXXXXXX";
    // mkdtemp replaces the X's in place, so runtimeDir takes the new name from tmpl. A failed call
    // ends SetUp before XDG_RUNTIME_DIR is changed.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    runtimeDir = tmpl;
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    CPasswordVault::SetMode(EVaultMode::RegistryOnly);
    const std::string dat = (*home / kAppDatabaseFile).string();
    // Creation and opening each must return 1. ASSERT stops SetUp at the first failure, so later
    // steps never run on a missing database.
    ASSERT_EQ(CreateAppDatabaseFile(dat), 1);
    ASSERT_EQ(g_AppDatabase.Open(dat), 1);
    pictures = std::make_unique<TempDir>();
    CResourceImages::SetFolder(QString::fromStdString(pictures->Str()));
    // The hook captures this fixture and appends each text in the order it was shown, so TearDown
    // must clear it before the fixture goes.
    SetDialogMessageBox([this](QWidget*, const QString& text) { messages.append(text); });
}

void LoginFixture::TearDown() {
    // Cleared first, because the hook still refers to this fixture's `messages`.
    SetDialogMessageBox({});
    CResourceImages::SetFolder(QString());
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    CPasswordVault::SetMode(EVaultMode::Auto);
    unsetenv("VELODAR_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload keeps a missing or half-removed folder from throwing during
    // teardown.
    std::filesystem::remove_all(runtimeDir, ec);
    pictures.reset();
    // Reset only after g_AppDatabase.Close above, so the database file is no longer open when its
    // folder object goes.
    home.reset();
}

uint32_t LoginFixture::Dword(const char* name) {
    // Starts as all ones, so a read that leaves it untouched shows as 0xFFFFFFFF and never passes
    // for a stored 0 or 1.
    uint32_t value = 0xFFFFFFFF;
    RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, &value);
    return value;
}

void LoginFixture::SetDword(const char* name, uint32_t value) {
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, value), 1);
}

std::string LoginFixture::StoredUserId() {
    std::string id;
    g_AppDatabase.GetUserID(&id);
    return id;
}

std::string LoginFixture::StoredPassword() {
    std::string pw;
    // Any result other than 1 gives the empty string, so "nothing readable" and "stored empty"
    // compare alike in the tests.
    if (g_AppDatabase.GetUserPW(&pw) != 1)
        return {};
    return pw;
}

void SendKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once, so the widget has handled the press before the release is built,
    // and both are handled when SendKey returns.
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void ProcessEvents(int ms) {
    QElapsedTimer t;
    t.start();
    // Each pass handles events for at most 5 ms, and the loop runs until ms have passed. With the
    // default of 20 that is four or more passes, enough for timers and calls queued from other
    // threads to arrive.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace velodar::test
