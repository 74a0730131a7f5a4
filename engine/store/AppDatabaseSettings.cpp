// The settings accessors of CAppDatabase: one named value per setting under
// HKEY_LOCAL_MACHINE "Software\velodar\app".

#include "engine/crypto/Crypto.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AutoStartEntry.h"
#include "engine/store/DocumentsFolder.h"
#include "engine/store/PasswordVault.h"
#include "platform/text/Cp949.h"

#include <cstring>
#include <vector>

namespace velodar {

namespace {

constexpr const char* kUserPW = "UserPW";
constexpr const char* kServerAddressValue = "ListServerAddress";
// Stands in for the installation's list-server address until one is set.
constexpr const char* kBuiltInServerAddress = "127.0.0.1";

constexpr size_t kUserIdBytes = 20;
constexpr size_t kServerNameBytes = 50;
constexpr size_t kPathBytes = 4095;
// Each wire byte of a notice is at most 1.5 UTF-8 bytes (a double-byte
// character becomes at most three), so this holds every 2000-byte notice.
constexpr uint32_t kMessageReadBytes = kMaxMessageBytes * 3 / 2;
// Texts longer than this are not settings anyone wrote: read as absent.
constexpr uint32_t kTextReadBytes = 8192;

// The whole value as bytes, when it is at most maxBytes long.
bool ReadValue(const char* name, uint32_t maxBytes, std::string* out) {
    out->clear();
    std::vector<char> buf(maxBytes);
    uint32_t length = maxBytes;
    if (!RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name, buf.data(), &length))
        return false;
    out->assign(buf.data(), length);
    // A stored terminator (or anything after one) is not part of the text.
    out->resize(strnlen(out->c_str(), out->size()));
    return true;
}

// Length of a text as it goes on the wire.
size_t WireLength(const std::string& text) {
    int n = Cp949Length(text);
    return n >= 0 ? static_cast<size_t>(n) : text.size();
}

} // namespace

int CAppDatabase::GetDword(const char* name, uint32_t* out, uint32_t defaultValue) {
    auto lock = Lock();
    uint32_t value = 0;
    if (RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kAppKey, name, &value, defaultValue))
        *out = value;
    return 1;
}

int CAppDatabase::SetDword(const char* name, uint32_t value) {
    auto lock = Lock();
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, value);
    return 1;
}

#define VELODAR_DWORD_SETTING(Name, Default)                                                      \
    int CAppDatabase::Get##Name(uint32_t* out) { return GetDword(#Name, out, Default); }         \
    int CAppDatabase::Set##Name(uint32_t value) { return SetDword(#Name, value); }

VELODAR_DWORD_SETTING(TransCompleteSave, 0)
VELODAR_DWORD_SETTING(QUICKSEND, 1)
VELODAR_DWORD_SETTING(AutoLogin, 0)
VELODAR_DWORD_SETTING(SavePassword, 0)
VELODAR_DWORD_SETTING(MAXDOWN, 5)
VELODAR_DWORD_SETTING(MAXUP, 5)
VELODAR_DWORD_SETTING(AUTOPORT, 0)
VELODAR_DWORD_SETTING(LISTENPORT, 7296)
VELODAR_DWORD_SETTING(DataGroup, 5)
VELODAR_DWORD_SETTING(WriteLog, 1)
VELODAR_DWORD_SETTING(ContinueRecv, 0)
VELODAR_DWORD_SETTING(ContinueServerRecv, 0)
VELODAR_DWORD_SETTING(TempFile, 0)
VELODAR_DWORD_SETTING(ExistFileTransReserve, 1)
VELODAR_DWORD_SETTING(BringMessage, 0)
VELODAR_DWORD_SETTING(ShowShareServer, 1)
VELODAR_DWORD_SETTING(RecvMessage, 1)
VELODAR_DWORD_SETTING(PopupMsg, 1)
VELODAR_DWORD_SETTING(AutoCloseNote, 1)
VELODAR_DWORD_SETTING(LimitSpeed, 0)
VELODAR_DWORD_SETTING(FindedListSort, 0)
VELODAR_DWORD_SETTING(SortPriority, 0)

#undef VELODAR_DWORD_SETTING

// Only the patcher writes the installed version.
int CAppDatabase::GetVERSION(uint32_t* out) {
    return GetDword("VERSION", out, 1);
}

int CAppDatabase::GetAutoStart(uint32_t* out) {
    auto lock = Lock();
    GetDword("AutoStart", out, 1);
    // Every start refreshes the entry, so a moved program folder is followed.
    if (*out != 0)
        WriteAutoStartEntry(RunningProgramPath());
    return 1;
}

int CAppDatabase::SetAutoStart(uint32_t value) {
    return SetDword("AutoStart", value);
}

int CAppDatabase::GetUserID(std::string* out) {
    auto lock = Lock();
    std::string text;
    ReadValue("UserID", kTextReadBytes, &text);
    *out = TruncateCp949(text, kUserIdBytes);
    return 1;
}

int CAppDatabase::SetUserID(const std::string& text) {
    auto lock = Lock();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "UserID", text.c_str());
    return 1;
}

int CAppDatabase::GetServerName(std::string* out) {
    auto lock = Lock();
    std::string text;
    ReadValue("ServerName", kTextReadBytes, &text);
    *out = TruncateCp949(text, kServerNameBytes);
    return 1;
}

int CAppDatabase::SetServerName(const std::string& text) {
    auto lock = Lock();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ServerName", text.c_str());
    return 1;
}

int CAppDatabase::GetDownloadPath(std::string* out) {
    auto lock = Lock();
    std::string text;
    if (!ReadValue("DownloadPath", kPathBytes, &text))
        text.clear();
    *out = text.empty() ? GetDocumentsFolder() : text;
    return 1;
}

int CAppDatabase::SetDownloadPath(const std::string& text) {
    auto lock = Lock();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "DownloadPath", text.c_str());
    return 1;
}

int CAppDatabase::GetMessage(std::string* out) {
    auto lock = Lock();
    std::string text;
    if (!ReadValue("Message", kMessageReadBytes, &text) || WireLength(text) > kMaxMessageBytes)
        text.clear();
    *out = text;
    return 1;
}

int CAppDatabase::SetMessage(const std::string& text) {
    auto lock = Lock();
    if (WireLength(text) > kMaxMessageBytes)
        return 0;
    RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, "Message", text.data(), static_cast<uint32_t>(text.size()));
    return 1;
}

// The keyring calls run outside the database lock: the service may keep
// them waiting (an unlock prompt), and the file server's threads need the
// lock on every request meanwhile.
int CAppDatabase::SetUserPW(const std::string& password) {
    // A password field holds 12 wire bytes; what does not fit was never sent.
    const std::string kept = TruncateCp949(password, kPasswordFieldSize);
    std::string userId;
    GetUserID(&userId);
    if (CPasswordVault::Store(userId, kept)) {
        // The keyring holds it now; no enciphered copy stays in the registry.
        auto lock = Lock();
        RegDeleteValue(HKEY_LOCAL_MACHINE, kAppKey, kUserPW);
        return 1;
    }
    auto lock = Lock();
    uint8_t field[kPasswordFieldSize] = {};
    PutFixedField(reinterpret_cast<char*>(field), sizeof field, kept);
    if (EncipherPasswordField(field))
        RegSetBinary(HKEY_LOCAL_MACHINE, kAppKey, kUserPW, field, sizeof field);
    std::memset(field, 0, sizeof field);
    return 1;
}

int CAppDatabase::GetUserPW(std::string* out) {
    out->clear();
    std::string userId;
    GetUserID(&userId);
    std::string fromVault;
    if (CPasswordVault::Lookup(userId, &fromVault) == 1) {
        *out = fromVault;
        return 1;
    }
    auto lock = Lock();
    uint8_t field[kPasswordFieldSize] = {};
    uint32_t length = sizeof field;
    if (!RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, kUserPW, field, &length) || length != sizeof field)
        return 0;
    int ok = DecipherPasswordField(field) && GetFixedField(reinterpret_cast<const char*>(field), sizeof field, out);
    std::memset(field, 0, sizeof field);
    if (!ok)
        out->clear();
    return ok ? 1 : 0;
}

int CAppDatabase::GetServerAddress(std::string* out) {
    auto lock = Lock();
    std::string text;
    if (!ReadValue(kServerAddressValue, 64, &text) || text.empty())
        text = kBuiltInServerAddress;
    *out = text;
    return 1;
}

int CAppDatabase::SetServerAddress(const std::string& address) {
    auto lock = Lock();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, kServerAddressValue, address.c_str());
    return 1;
}

int CAppDatabase::GetServerPort(uint16_t* out) {
    *out = kListServerPort;
    return 1;
}

} // namespace velodar
