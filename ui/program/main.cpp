// velodar: the program. Its start-up runs in the order the application
// core gives, with the window side's steps between the phases: the single
// instance and the hand-over of a link, the live-update check, the splash
// with the reachability probe; then the main window. The program ends only
// through the main window's exit (the core's shutdown, then an immediate
// process exit), never by returning from main with engine threads alive.

#include <cstdlib>
#include <QApplication>
#include <QTranslator>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "app/AppCore.h"
#include "controls/skin/AppMessageBox.h"
#include "controls/skin/ProgramFont.h"
#include "controls/skin/ToolTips.h"
#include "controls/skin/ToolkitTexts.h"
#include "app/ServiceEndpoints.h"
#include "engine/core/EventSink.h"
#include "engine/store/AppDatabase.h"
#include "ui/instance/HandOverMessage.h"
#include "ui/instance/SingleInstance.h"
#include "ui/login/SplashDlg.h"
#include "ui/login/StartSettingsWait.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/HeldKeyGuard.h"
#include "ui/main/LayoutReport.h"
#include "ui/main/LiveUpdateRun.h"
#include "ui/main/LoginDialogsAdapter.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ModalityGuard.h"
#include "ui/main/UiBridge.h"
#include "ui/settings/DatabaseSteps.h"
#include "ui/explorer/ExplorerPage.h"
#include "ui/pages/ServerOpPage.h"
#include "ui/search/SearchPage.h"
#include "ui/servers/ServerListPage.h"
#include "ui/transfers/ClientTransferPage.h"
#include "ui/web/HomePage.h"
#include "ui/web/RenderPath.h"
#include "ui/web/WebMenuTexts.h"
#include "ui/web/WebProfile.h"

using namespace velodar;

namespace {

int g_termPipe[2] = {-1, -1};

// The program's application object.
class CMainApp final : public QApplication {
public:
    using QApplication::QApplication;
};

void OnTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

// A box of the start; most of them end the program once answered, so a key
// held down from before cannot answer them.
void Box(const char* text) {
    CHeldKeyGuard guard;
    qApp->installEventFilter(&guard);
    ExecAppMessageBox(QMessageBox::Warning, QString::fromUtf8(text), QMessageBox::Ok, nullptr);
    qApp->removeEventFilter(&guard);
}

// The start could not read its settings: the person is told why, and the
// program ends only once the box was answered.
[[noreturn]] void EndStartSettingsHeld() {
    Box(kSettingsHeldStartText);
    CAppCore::ExitProcess(-1);
}

} // namespace

int main(int argc, char** argv) {
    // The sliding popups place themselves on the screen and never take the
    // focus, which a Wayland compositor does not allow a client: where an X
    // server runs beside it (XWayland), the program uses that one.
    if (std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    // Nothing in the terminal unless something failed.
    QuietBenignToolkitNotes();
    // The drawing path the machine's OpenGL allows, decided before the
    // toolkit loads any of it and before the first thread starts.
    QuietWebEngineReport(ChooseRenderPath());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Before anything of the web engine exists, as the engine asks.
    RegisterProgramScheme();
    CMainApp app(argc, argv);
    KeepGlIntegrationToThisProcess();
    // One glyph for each character wherever the program draws it.
    UseProgramFonts();
    QApplication::setQuitOnLastWindowClosed(false);
    // Every dialog stacks over the modal one it comes with and blocks only
    // the windows it stands on.
    CModalityGuard modality;
    app.installEventFilter(&modality);
    // No tooltip stays behind where its window was before a resize, a move
    // or a maximise.
    CToolTipGuard tips;
    app.installEventFilter(&tips);
    // Every message box takes its caption from here. No display name is
    // set: the toolkit appends one to every window's caption, and each
    // window shows exactly its own.
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    // The windows speak Korean whatever the desktop's language: so do the
    // toolkit's own dialogs (the file pickers, the standard buttons) and
    // the web views' menus.
    QTranslator toolkitTexts;
    QTranslator webTexts;
    InstallKoreanToolkitTexts(toolkitTexts, "qtbase");
    InstallKoreanToolkitTexts(webTexts, "qtwebengine");
    CWebMenuTexts webMenuTexts;
    QApplication::installTranslator(&webMenuTexts);

    CAppCore core;
    core.PrepareFolders();

    // The argument of a link opened from outside (the first one only).
    const QByteArray argument = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    CSingleInstance instance;
    if (!instance.AcquireFirst()) {
        CSingleInstance::HandOver(argument, 10000);
        CAppCore::ExitProcess(1);
    }

    // The command line's link and the links handed over before the main
    // window exists stay pending, every one in the order it came.
    CMainDlg* mainWindow = nullptr;
    std::vector<std::string> earlyLinks;
    if (!argument.isEmpty())
        earlyLinks.push_back(argument.toStdString());
    bool earlyTooLong = false; // a link too long to take, said once the log exists
    QObject::connect(&instance, &CSingleInstance::LinkHandedOver, &app,
                     [&mainWindow, &earlyLinks, &earlyTooLong](quint32 number, const QByteArray& text) {
                         if (mainWindow)
                             mainWindow->OnSecondStart(number, text);
                         else if (number == kHandOverLink)
                             earlyLinks.push_back(text.toStdString());
                         else if (number == kHandOverTooLong)
                             earlyTooLong = true;
                     });

    // What the start reads of "registry.db" it reads between another
    // process's holds of the file, and a small window says at once that it
    // waits. The first read comes before the live-update check, which reads
    // the file too: a hold from before the start is waited for once, and
    // past the registry's wait the start ends after its box was answered.
    CStartSettingsWait settingsWait;
    CServiceEndpoints endpoints;
    if (!settingsWait.Read([&endpoints] { endpoints = ReadServiceEndpoints(); }))
        EndStartSettingsHeld();

    CGuiQuestions questions;
    if (RunLiveUpdateCheck(questions) == ELiveUpdate::StartedPatcher)
        CAppCore::ExitProcess(1);
    core.OpenBadWords();
    {
        CSplashDlg splash(endpoints.listHost, endpoints.probePort, nullptr, &questions);
        splash.exec();
    }
    // "velodar.dat" another process holds is waited for the same way,
    // saying so, for the database's bound.
    CStartSettingsWait databaseWait(kStartDatabaseWaitText);
    switch (core.OpenServices(
        [&settingsWait](const std::function<void()>& read) { return settingsWait.Read(read); },
        [&databaseWait](const std::function<void()>& open) {
            return databaseWait.Read(open, DatabaseStepBoundMs());
        })) {
    case EAppStart::Ok:
        break;
    case EAppStart::DatabaseUnreadable:
        Box(kAppDatabaseOpenError);
        CAppCore::ExitProcess(-1);
    case EAppStart::DatabaseHeld:
        Box(kDatabaseHeldStartText);
        CAppCore::ExitProcess(-1);
    case EAppStart::ServersFailed:
        Box(kServerInitFailedText);
        CAppCore::ExitProcess(1);
    case EAppStart::SettingsHeld:
        EndStartSettingsHeld();
    }

    // A damaged settings file: said once, in a box and in the log; the file
    // is left as it is.
    if (core.RegistryDamaged())
        Box(kRegistryDamagedText);

    CUiBridge bridge;
    SetEventSink(&bridge);
    CLoginDialogsAdapter dialogs;
    CMainDlg window(core, bridge, questions, dialogs);
    core.OpenPages(&questions);
    mainWindow = &window;
    for (const std::string& link : earlyLinks)
        window.AddPendingLink(link);
    window.Initialise();
    if (core.RegistryDamaged())
        window.AddLog(kRegistryDamagedText, LOG_WARNING);
    if (earlyTooLong)
        window.AddLog(kHandedOverLinkTooLongLog, LOG_WARNING);
    if (core.TransferListDamaged())
        window.AddLog(kTransferListUnreadableText, LOG_WARNING);
    window.SetPage(0, new CHomeTabDlg(window, window.HomeCommands()));
    auto* servers = new CServerListDlg(window);
    servers->Presenter().ownUserId = [&window] { return window.Chain().UserId(); };
    window.SetPage(1, servers);
    auto* search = new CFindFileDlg(window);
    search->Presenter().SetMonitorOpener([&window] { window.OpenSearchWordMonitor(); });
    window.SetPage(2, search);
    auto* explorer = new CServerExplorerDlg(window);
    explorer->onProgramLink = [&window](const std::string& link) {
        window.OnLinkHandedOver(0, QByteArray::fromStdString(link));
    };
    window.SetPage(3, explorer);
    window.SetPage(4, new CClientTransferTabDlg(window));
    window.SetPage(5, new CTransferTabDlg(window));
    window.show();
    CLayoutReport::StartFromEnvironment(&window);

    // The session's end (SIGTERM) runs the exit without the question.
    if (::pipe2(g_termPipe, O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &window);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] { window.Exit(false); });
        struct sigaction action {};
        action.sa_handler = OnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    app.exec();
    // The loop only ends through the exit, which ends the process itself.
    window.Exit(false);
    return 1;
}
