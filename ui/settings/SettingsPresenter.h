#pragma once
// What the settings dialog's four pages load and save, without a widget.
// Each page's values are a plain struct; a page that was never shown keeps
// nothing and saves nothing. Saving runs in this order: connection (with
// the autostart entry), essential, notice, transfer; then the engine's
// copies of the settings are reloaded.
//
// Window thread. Settings go through g_AppDatabase's accessors (each takes
// its own short lock); nothing is held across a box.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velodar {

class CAppCore;

// The essential page (its folder lists are CShareFoldersPresenter's).
struct CEssentialValues {
    int category = 5;        // "DataGroup", the list's index
    std::string description; // "ServerName"
    std::string downloadPath;
    // The web host setting, for the random descriptions (read, never saved).
    std::string webHost;
};

// The connection page.
struct CConnectionValues {
    bool autoLogin = false;
    bool autoStart = false;
    bool autoPort = false;
    int downIndex = -1; // the users lists' selection, -1 none
    int upIndex = -1;
    std::string portText;
    bool writeLog = false;
};

// The transfer page: the checked button of each radio group.
struct CTransferValues {
    int continueRecv = 1101;
    int serverRecv = 1108;
    int tempFile = 1111;
    int existFile = 1109;
    bool quickSend = false;
};

// The notice page.
struct CNoticeValues {
    bool show = false;
    std::string text;
};

// The shown pages' values; nullopt for a page never shown.
struct CSettingsPages {
    std::optional<CEssentialValues> essential;
    std::optional<CConnectionValues> connection;
    std::optional<CTransferValues> transfer;
    std::optional<CNoticeValues> notice;
};

// What one save has learnt so far, kept across its tries: the power mode
// as stored before this save wrote it.
struct CSaveProgress {
    std::optional<bool> storedQuickSend;
};

// Which page refused its values at OK, and why.
struct CSettingsRefusal {
    int page = 0; // 0 essential .. 3 notice
    std::string message;
};

class CSettingsPresenter {
public:
    // The power mode's report to the list server (the list session's own
    // by default).
    using PowerModeSender = std::function<void(bool on)>;

    CSettingsPresenter();
    void SetPowerModeSender(PowerModeSender sender) { m_sendPowerMode = std::move(sender); }

    static CEssentialValues LoadEssential();
    static CConnectionValues LoadConnection();
    static CTransferValues LoadTransfer();
    static CNoticeValues LoadNotice();

    // The texts of the shown pages that the settings cannot keep: the first
    // refusal, or nothing. Nothing is saved while one stands.
    // Also the download folder: it must be a folder this user can write.
    static std::optional<CSettingsRefusal> Check(const CSettingsPages& pages);
    // The message when downloads could not be stored in the folder.
    static std::optional<std::string> CheckDownloadFolder(const std::string& path);

    static void SaveEssential(const CEssentialValues& values);
    static void SaveConnection(const CConnectionValues& values);
    // The autostart entry follows the flag: written for the running program
    // or removed.
    static void ApplyAutoStart(bool on);
    // True when the power mode changed and was reported.
    bool SaveTransfer(const CTransferValues& values);
    static void SaveNotice(const CNoticeValues& values);

    // OK: the checks, then the shown pages saved in order and the settings
    // reloaded (core may be null in tests of the values alone). A refusal
    // saves nothing and is returned.
    std::optional<CSettingsRefusal> SaveShown(const CSettingsPages& pages, CAppCore* core);
    // SaveShown in two parts, for a save that runs as a database step
    // (after Check found nothing): the writes and the reload, on any
    // thread and run again from the start when it met a held file; then,
    // on the window thread, the power mode's report when it changed (true
    // then).
    static void WriteShown(const CSettingsPages& pages, CAppCore* core, CSaveProgress* progress);
    bool ReportPowerMode(const CSettingsPages& pages, const CSaveProgress& progress);

    // The transfer page's button: true when logged in (the index is rebuilt
    // on the responder's next pass); the text to show either way.
    static std::string RequestIndexRefresh();

private:
    PowerModeSender m_sendPowerMode;
};

} // namespace velodar
