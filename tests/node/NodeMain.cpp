// velodar-node: the engine without windows, driven by line commands on
// standard input; see README.md.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

#include "app/AppCore.h"
#include "app/AppLogin.h"
#include "app/ServiceEndpoints.h"
#include "engine/core/EngineTiming.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "engine/core/EventSink.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/AutoStartEntry.h"
#include "node/NodeAnswers.h"
#include "node/NodeCommands.h"
#include "node/NodeDispatcher.h"
#include "node/NodeHost.h"
#include "node/NodeOutput.h"
#include "node/NodePeers.h"
#include "node/NodeSink.h"

using namespace velodar;
using namespace velodar::node;

namespace {

// The standard-input reader, which the quit's thread count leaves out.
constexpr const char* kReaderThreadName = "node-stdin";

// Values parsed from the command line. -1 or an empty string means the option was not given, and
// only the options that were given are written to the registry below.
struct Options {
    std::string home;
    std::string listHost;
    int listPort = -1;
    std::string cashHost;
    int cashPort = -1;
    int probePort = -1;
    int authPort = -1;
    std::string webHost;
};

// Every bad, unknown or incomplete argument ends the program through this function, with exit code
// 2.
int Usage() {
    std::fprintf(stderr,
                 "usage: velodar-node --home DIR [--list-host H] [--list-port N] [--cash-host H] [--cash-port N]\n"
                 "                    [--probe-port N] [--poll-ms N] [--connect-timeout-ms N] [--reconnect-ms N]\n"
                 "                    [--tick-ms N] [--reset-pause-ms N] [--keepalive-ms N]\n"
                 "                    [--auth-port N] [--web-host URL] [--transfer-pause-ms N] [--transfer-io-ms N]\n"
                 "                    [--accept-poll-ms N] [--browse-idle-sec N] [--search-step-ms N]\n"
                 "                    [--search-late-steps N] [--responder-poll-ms N]\n");
    return 2;
}

// Accepts only a whole base-10 number in [low, high]. Empty text and trailing characters fail, so
// "12x" and "" are rejected. strtol also skips leading whitespace and takes a sign, so " 5" and
// "+5" pass. An out-of-range long comes back clamped and then fails the bounds check.
bool ParseInt(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A node is no desktop program: the AutoStart setting (on by default)
    // must not make the user's desktop start it at every login.
    DisableAutoStartEntry();
    Options o;
    // Each option takes exactly one value, so an option given last with no value leads to Usage.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        // Increments i past the value, so the loop resumes at the next option name.
        const char* value = argv[++i];
        int n = 0;
        if (arg == "--home") {
            o.home = value;
        } else if (arg == "--list-host") {
            o.listHost = value;
        } else if (arg == "--web-host") {
            o.webHost = value;
        } else if (arg == "--cash-host") {
            o.cashHost = value;
        } else if (arg == "--auth-port" && ParseInt(value, 1, 65535, &n)) {
            o.authPort = n;
        } else if (arg == "--transfer-pause-ms" && ParseInt(value, 0, 60000, &n)) {
            // One option sets both the connect pause and the balance pause.
            g_Timing.transferConnectPauseMs = n;
            g_Timing.transferBalancePauseMs = n;
        } else if (arg == "--transfer-io-ms" && ParseInt(value, 1, 600000, &n)) {
            g_Timing.transferIoTimeoutMs = n;
        } else if (arg == "--accept-poll-ms" && ParseInt(value, 1, 60000, &n)) {
            g_Timing.peerAcceptPollMs = n;
        } else if (arg == "--browse-idle-sec" && ParseInt(value, 0, 3600, &n)) {
            g_Timing.browseIdleSec = n;
        } else if (arg == "--search-step-ms" && ParseInt(value, 0, 10000, &n)) {
            g_Timing.searchStepMs = n;
        } else if (arg == "--search-late-steps" && ParseInt(value, 0, 100000, &n)) {
            g_Timing.searchLateSteps = n;
        } else if (arg == "--responder-poll-ms" && ParseInt(value, 1, 10000, &n)) {
            g_Timing.responderPollMs = n;
        } else if (arg == "--list-port" && ParseInt(value, 1, 65535, &n)) {
            o.listPort = n;
        } else if (arg == "--cash-port" && ParseInt(value, 1, 65535, &n)) {
            o.cashPort = n;
        } else if (arg == "--probe-port" && ParseInt(value, 1, 65535, &n)) {
            o.probePort = n;
        } else if (arg == "--poll-ms" && ParseInt(value, 1, 1000, &n)) {
            g_Timing.sessionPollMs = n;
        } else if (arg == "--connect-timeout-ms" && ParseInt(value, 1, 60000, &n)) {
            // One timeout applies to both the list connection and the cash connection.
            g_Timing.listConnectTimeoutMs = n;
            g_Timing.cashConnectTimeoutMs = n;
        } else if (arg == "--reconnect-ms" && ParseInt(value, 1, 600000, &n)) {
            g_Timing.reconnectTimerMs = n;
        } else if (arg == "--tick-ms" && ParseInt(value, 1, 600000, &n)) {
            g_Timing.windowTickMs = n;
        } else if (arg == "--reset-pause-ms" && ParseInt(value, 0, 10000, &n)) {
            g_Timing.resetPauseMs = n;
        } else if (arg == "--keepalive-ms" && ParseInt(value, 1, 600000, &n)) {
            g_Timing.listKeepAliveMs = n;
            g_Timing.cashKeepAliveMs = n;
        } else {
            return Usage();
        }
    }
    // --home is the only required option.
    if (o.home.empty())
        return Usage();

    // One program folder per process: registry, databases and logs live there.
    std::error_code ec;
    // Errors go into ec instead of throwing, and they are not checked here.
    std::filesystem::create_directories(o.home, ec);
    const std::string home = std::filesystem::absolute(o.home, ec).string();
    // The absolute home path is exported with overwrite set, before the database is created and
    // the core is started.
    setenv("VELODAR_HOME", home.c_str(), 1);
    const std::string datPath = home + "/" + kAppDatabaseFile;
    // A database file is created only when none exists. An existing file is left as it is.
    if (!std::filesystem::exists(datPath) && !CreateAppDatabaseFile(datPath)) {
        PrintLine("error database " + datPath);
        return 1;
    }
    // The service's addresses are installation settings; the options stand
    // for the installer.
    if (!o.listHost.empty())
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", o.listHost.c_str());
    // Only options that were given are written. Every other registry value keeps what it had.
    if (o.listPort > 0)
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, static_cast<std::uint32_t>(o.listPort));
    if (!o.cashHost.empty())
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, kCashServerAddressValue, o.cashHost.c_str());
    if (o.cashPort > 0)
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, static_cast<std::uint32_t>(o.cashPort));
    if (o.authPort > 0)
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, static_cast<std::uint32_t>(o.authPort));
    if (o.probePort > 0)
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kProbeServerPortValue, static_cast<std::uint32_t>(o.probePort));
    if (!o.webHost.empty())
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, kWebHostValue, o.webHost.c_str());

    CNodeDispatcher dispatcher;
    CNodeHost host(dispatcher);
    CNodeAnswers answers;
    CAppCore core;
    // Every result but Ok prints its own error line and exits with 1.
    switch (core.Start(&answers)) {
    case EAppStart::Ok:
        break;
    case EAppStart::DatabaseUnreadable:
        PrintLine("error database " + OneLine(kAppDatabaseOpenError));
        return 1;
    case EAppStart::DatabaseHeld:
        PrintLine(std::string("error database held ") + kDatabaseHeldStartText);
        return 1;
    case EAppStart::ServersFailed:
        PrintLine(std::string("error servers ") + kServerInitFailedText);
        return 1;
    case EAppStart::SettingsHeld:
        PrintLine(std::string("error settings ") + kSettingsHeldStartText);
        return 1;
    }
    // Construction order follows the dependencies: login needs host and core, peers needs the
    // login chain, and the sink needs dispatcher, login and peers. The sink is installed only
    // after all of them exist.
    CAppLogin login(host, core);
    CNodePeers peers(login.Chain(), core);
    CNodeSink sink(dispatcher, login, peers);
    SetEventSink(&sink);

    // The addresses come from the core's endpoints after Start, not straight from the options.
    CNodeServers servers;
    servers.listHost = core.Endpoints().listHost;
    servers.listPort = core.Endpoints().listPort;
    servers.probePort = core.Endpoints().probePort;
    CNodeCommands commands(dispatcher, login.Chain(), core, host, answers, peers, servers);

    // The reader only posts; a line is handled on the dispatcher in order.
    std::thread reader([&dispatcher, &commands] {
        pthread_setname_np(pthread_self(), kReaderThreadName);
        std::string line;
        while (std::getline(std::cin, line))
            dispatcher.Post([&commands, line] { commands.Run(line); });
        // End of input or a read error posts a quit, so closing standard input ends the node the
        // same way a quit command does.
        dispatcher.Post([&commands] { commands.Run("quit"); });
    });
    // The thread is detached because it can stay blocked in getline after the dispatcher has
    // stopped.
    reader.detach();

    PrintLine("ready " + home);
    // This thread becomes the dispatcher. The tick interval is read once here, so later changes to
    // windowTickMs do not reach Run.
    dispatcher.Run(g_Timing.windowTickMs.load(), [&login] { login.Chain().RequestPointsTick(); },
                   [&login] { login.Chain().OnReconnectTimer(); });

    // Reached once the dispatcher has returned after Quit.
    std::fflush(stdout);
    // The reader may still block on standard input; end without unwinding it.
    CAppCore::ExitProcess(0);
}
