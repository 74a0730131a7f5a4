/*
 * Moves settings between the pages' value structs and g_AppDatabase. The Load functions convert
 * stored numbers into the indices and choices the pages use, and Check refuses a description,
 * download folder or notice the settings cannot take, naming the page to bring forward. SaveShown
 * runs Check, WriteShown and ReportPowerMode in order. The dialog instead runs WriteShown as a
 * step that may be tried again and reports afterwards; CSaveProgress carries the quick-send value
 * stored before the save between those two calls. m_sendPowerMode tells the list session when
 * quick send changes.
 */
#include "ui/settings/SettingsPresenter.h"

#include "app/AppCore.h"
#include "engine/core/Globals.h"
#include "engine/search/SearchRobot.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AutoStartEntry.h"
#include "engine/update/UpdateVersions.h"
#include "platform/sync/HeldFileWait.h"
#include "ui/settings/SettingsTexts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

CSettingsPresenter::CSettingsPresenter() {
    // With no list session (g_pListSession null), the change is not sent anywhere.
    m_sendPowerMode = [](bool on) {
        if (g_pListSession != nullptr)
            g_pListSession->SendPowerMode(on);
    };
}

CEssentialValues CSettingsPresenter::LoadEssential() {
    CEssentialValues values;
    g_AppDatabase.GetServerName(&values.description);
    // If GetDataGroup does not write group, kDefaultCategory is kept.
    std::uint32_t group = kDefaultCategory;
    g_AppDatabase.GetDataGroup(&group);
    // Only 0 to 5 are categories; any other stored value, such as 7, becomes -1.
    values.category = group < 6 ? static_cast<int>(group) : -1;
    g_AppDatabase.GetDownloadPath(&values.downloadPath);
    values.webHost = GetWebHost();
    return values;
}

CConnectionValues CSettingsPresenter::LoadConnection() {
    CConnectionValues values;
    std::uint32_t v = 0;
    g_AppDatabase.GetAutoLogin(&v);
    values.autoLogin = v != 0;
    g_AppDatabase.GetAUTOPORT(&v);
    values.autoPort = v != 0;
    g_AppDatabase.GetAutoStart(&v);
    values.autoStart = v != 0;
    g_AppDatabase.GetMAXDOWN(&v);
    values.downIndex = UsersIndexFromStored(v);
    g_AppDatabase.GetMAXUP(&v);
    values.upIndex = UsersIndexFromStored(v);
    g_AppDatabase.GetLISTENPORT(&v);
    values.portText = PortText(v);
    g_AppDatabase.GetWriteLog(&v);
    values.writeLog = v != 0;
    return values;
}

CTransferValues CSettingsPresenter::LoadTransfer() {
    CTransferValues values;
    std::uint32_t v = 0;
    g_AppDatabase.GetContinueRecv(&v);
    values.continueRecv = ContinueRecvButton(v);
    g_AppDatabase.GetContinueServerRecv(&v);
    values.serverRecv = ServerRecvButton(v);
    g_AppDatabase.GetTempFile(&v);
    values.tempFile = TempFileButton(v);
    g_AppDatabase.GetExistFileTransReserve(&v);
    values.existFile = ExistFileButton(v);
    g_AppDatabase.GetQUICKSEND(&v);
    values.quickSend = v != 0;
    return values;
}

CNoticeValues CSettingsPresenter::LoadNotice() {
    CNoticeValues values;
    std::uint32_t v = 0;
    g_AppDatabase.GetBringMessage(&v);
    values.show = v != 0;
    g_AppDatabase.GetMessage(&values.text);
    return values;
}

std::optional<std::string> CSettingsPresenter::CheckDownloadFolder(const std::string& path) {
    // Downloads create their files (and sub-folders) in it: a folder that
    // is gone or read-only is said now, not at the first download.
    struct stat st {};
    // X_OK on a directory is the right to enter it, which creating files inside it needs. An empty
    // path, a missing path or a file all get the same message.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(path.c_str(), W_OK | X_OK) != 0)
        return std::string(kDownloadFolderUnwritableText);
    return std::nullopt;
}

// Checks run in order (description, then download folder, then notice), and the first refusal
// wins. If both the description and the notice are refused, page 0 comes forward with the
// description's message.
std::optional<CSettingsRefusal> CSettingsPresenter::Check(const CSettingsPages& pages) {
    if (pages.essential)
        if (auto message = CheckServerDescription(pages.essential->description))
            return CSettingsRefusal{0, *message};
    if (pages.essential)
        if (auto message = CheckDownloadFolder(pages.essential->downloadPath))
            return CSettingsRefusal{0, *message};
    if (pages.notice)
        if (auto message = CheckNoticeText(pages.notice->text))
            return CSettingsRefusal{3, *message};
    return std::nullopt;
}

void CSettingsPresenter::SaveEssential(const CEssentialValues& values) {
    // A category of -1 is stored as 4294967295, which LoadEssential reads back as -1 because it is
    // not below 6.
    g_AppDatabase.SetDataGroup(static_cast<std::uint32_t>(values.category));
    g_AppDatabase.SetServerName(values.description);
    g_AppDatabase.SetDownloadPath(values.downloadPath);
}

void CSettingsPresenter::SaveConnection(const CConnectionValues& values) {
    g_AppDatabase.SetAutoLogin(values.autoLogin ? 1 : 0);
    g_AppDatabase.SetAUTOPORT(values.autoPort ? 1 : 0);
    g_AppDatabase.SetAutoStart(values.autoStart ? 1 : 0);
    g_AppDatabase.SetMAXDOWN(UsersStoredFromIndex(values.downIndex));
    g_AppDatabase.SetMAXUP(UsersStoredFromIndex(values.upIndex));
    g_AppDatabase.SetLISTENPORT(PortFromText(values.portText));
    g_AppDatabase.SetWriteLog(values.writeLog ? 1 : 0);
}

// Runs on every save of the connection page, so the entry is written or removed to match the box,
// whatever it was before.
void CSettingsPresenter::ApplyAutoStart(bool on) {
    if (on)
        WriteAutoStartEntry(RunningProgramPath());
    else
        RemoveAutoStartEntry();
}

bool CSettingsPresenter::SaveTransfer(const CTransferValues& values) {
    // The old value is read before the write so the change can be detected. For example, stored 0
    // with quickSend true gives changed true, and on is sent.
    std::uint32_t stored = 0;
    g_AppDatabase.GetQUICKSEND(&stored);
    const std::uint32_t now = values.quickSend ? 1 : 0;
    g_AppDatabase.SetQUICKSEND(now);
    const bool changed = (stored != 0) != (now != 0);
    if (changed && m_sendPowerMode)
        m_sendPowerMode(now != 0);
    g_AppDatabase.SetContinueRecv(ContinueRecvValue(values.continueRecv));
    g_AppDatabase.SetContinueServerRecv(ServerRecvValue(values.serverRecv));
    g_AppDatabase.SetTempFile(TempFileValue(values.tempFile));
    g_AppDatabase.SetExistFileTransReserve(ExistFileValue(values.existFile));
    return changed;
}

void CSettingsPresenter::SaveNotice(const CNoticeValues& values) {
    g_AppDatabase.SetBringMessage(values.show ? 1 : 0);
    g_AppDatabase.SetMessage(values.text);
}

std::optional<CSettingsRefusal> CSettingsPresenter::SaveShown(const CSettingsPages& pages, CAppCore* core) {
    if (auto refusal = Check(pages))
        return refusal;
    CSaveProgress progress;
    WriteShown(pages, core, &progress);
    ReportPowerMode(pages, progress);
    return std::nullopt;
}

void CSettingsPresenter::WriteShown(const CSettingsPages& pages, CAppCore* core, CSaveProgress* progress) {
    // storedQuickSend is set at most once per CSaveProgress, so a run repeated after a wait still
    // compares against the value from before this save.
    if (pages.transfer && !progress->storedQuickSend) {
        // Read once per save, before its first write of it: a try run again
        // must not take its own write for what was stored.
        std::uint32_t stored = 0;
        // Inside a held-file try, the read is kept only when held.Met() is false. Otherwise
        // storedQuickSend stays empty and the next run reads again.
        if (CHeldFileTry::Active()) {
            CHeldFileTry held;
            g_AppDatabase.GetQUICKSEND(&stored);
            if (!held.Met())
                progress->storedQuickSend = stored != 0;
        } else {
            g_AppDatabase.GetQUICKSEND(&stored);
            progress->storedQuickSend = stored != 0;
        }
    }
    // The auto-start entry is applied in the same pass as the stored flag.
    if (pages.connection) {
        SaveConnection(*pages.connection);
        ApplyAutoStart(pages.connection->autoStart);
    }
    if (pages.essential)
        SaveEssential(*pages.essential);
    if (pages.notice)
        SaveNotice(*pages.notice);
    // These are the same writes as SaveTransfer, but with no comparison or send; ReportPowerMode
    // does that once the writes have ended.
    if (pages.transfer) {
        const CTransferValues& values = *pages.transfer;
        g_AppDatabase.SetQUICKSEND(values.quickSend ? 1 : 0);
        g_AppDatabase.SetContinueRecv(ContinueRecvValue(values.continueRecv));
        g_AppDatabase.SetContinueServerRecv(ServerRecvValue(values.serverRecv));
        g_AppDatabase.SetTempFile(TempFileValue(values.tempFile));
        g_AppDatabase.SetExistFileTransReserve(ExistFileValue(values.existFile));
    }
    // The engine reloads its copies only after every page is written; a null core skips this.
    if (core)
        core->LoadSettings();
}

bool CSettingsPresenter::ReportPowerMode(const CSettingsPages& pages, const CSaveProgress& progress) {
    // With no transfer page, or no value read before the save, nothing is sent and false is
    // returned.
    if (!pages.transfer || !progress.storedQuickSend)
        return false;
    const bool now = pages.transfer->quickSend;
    // For example, stored true and now true returns false; stored false and now true sends true
    // and returns true.
    if (now == *progress.storedQuickSend)
        return false;
    if (m_sendPowerMode)
        m_sendPowerMode(now);
    return true;
}

std::string CSettingsPresenter::RequestIndexRefresh() {
    // When logged out, only the message is returned and no refresh is requested.
    if (!g_bLoggedIn.load())
        return kIndexRefreshLoggedOutText;
    g_SearchRobot.RequestIndexRefresh();
    return kIndexRefreshText;
}

} // namespace velodar
