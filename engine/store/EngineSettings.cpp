#include "engine/store/EngineSettings.h"

#include "engine/crypto/Crypto.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/SettingsCopies.h"
#include "platform/text/LineBreaks.h"

#include <string>

namespace velodar {

namespace {

// Reads one DWORD setting into a copy; the copy stays when the read fails.
template <typename Getter>
void LoadDword(CAppDatabase& db, Getter get, std::atomic<int>& copy) {
    uint32_t value = static_cast<uint32_t>(copy.load());
    (db.*get)(&value);
    copy = static_cast<int>(value);
}

} // namespace

int LoadEngineSettings(CAppDatabase& db, CUserLimits* limits) {
    // The pass phrase of the password cipher is a setting: an installation
    // may name its own under "PassPhrase"; without one the built-in default
    // (the one the service expects) stays. It is never written back.
    char phrase[256] = {};
    uint32_t phraseLength = sizeof phrase - 1;
    if (RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, "PassPhrase", phrase, &phraseLength) && phraseLength > 0)
        SetCryptoPassPhrase(std::string(phrase, phraseLength));
    LoadDword(db, &CAppDatabase::GetContinueRecv, g_nContinueRecv);
    LoadDword(db, &CAppDatabase::GetContinueServerRecv, g_nContinueServerRecv);
    std::string path;
    db.GetDownloadPath(&path);
    g_szDownloadPath.Set(path);
    LoadDword(db, &CAppDatabase::GetTempFile, g_nTempFile);
    LoadDword(db, &CAppDatabase::GetExistFileTransReserve, g_nExistFileTransReserve);
    std::string message;
    db.GetMessage(&message);
    LoadDword(db, &CAppDatabase::GetBringMessage, g_nBringMessage);
    LoadDword(db, &CAppDatabase::GetWriteLog, g_nWriteLog);
    LoadDword(db, &CAppDatabase::GetQUICKSEND, g_nQuickSend);
    uint32_t autoStart = 1;
    db.GetAutoStart(&autoStart); // read for its refresh of the autostart entry
    LoadDword(db, &CAppDatabase::GetTransCompleteSave, g_nTransCompleteSave);
    LoadDword(db, &CAppDatabase::GetRecvMessage, g_nRecvMessage);
    LoadDword(db, &CAppDatabase::GetPopupMsg, g_nPopupMsg);
    uint32_t maxDown = 5, maxUp = 5;
    db.GetMAXDOWN(&maxDown);
    db.GetMAXUP(&maxUp);
    if (limits) {
        limits->maxUploadingPeers = static_cast<int>(maxDown) + 1;
        limits->maxDownloadingPeers = static_cast<int>(maxUp) + 1;
    }
    // Visitors' popups show a line break only as CR LF; a notice stored
    // with LF alone (by an older settings dialog) goes out with CR LF too.
    g_strWelcomeMessage.Set(CrLfLineBreaks(message));
    LoadDword(db, &CAppDatabase::GetLimitSpeed, g_nLimitSpeed);
    return 1;
}

} // namespace velodar
