// velodar-node: the engine without windows, driven by line commands on
// standard input; see README.md.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/login/LoginChain.h"
#include "engine/search/SearchRobot.h"
#include "engine/transfer/TransferManager.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/fileserver/OwnFileServers.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/EngineSettings.h"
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

struct Options {
    std::string home;
    std::string listHost;
    int listPort = -1;
    std::string cashHost;
    int cashPort = CCashSession::kPort;
    int probePort = CUdpProbe::kServerPort;
    std::string authHost;
    int authPort = 7296;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: velodar-node --home DIR [--list-host H] [--list-port N] [--cash-host H] [--cash-port N]\n"
                 "                    [--probe-port N] [--poll-ms N] [--connect-timeout-ms N] [--reconnect-ms N]\n"
                 "                    [--tick-ms N] [--reset-pause-ms N] [--keepalive-ms N]\n"
                 "                    [--auth-host H] [--auth-port N] [--transfer-pause-ms N] [--transfer-io-ms N]\n"
                 "                    [--accept-poll-ms N] [--browse-idle-sec N] [--search-step-ms N]\n"
                 "                    [--search-late-steps N] [--responder-poll-ms N]\n");
    return 2;
}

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
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        int n = 0;
        if (arg == "--home") {
            o.home = value;
        } else if (arg == "--list-host") {
            o.listHost = value;
        } else if (arg == "--cash-host") {
            o.cashHost = value;
        } else if (arg == "--auth-host") {
            o.authHost = value;
        } else if (arg == "--auth-port" && ParseInt(value, 1, 65535, &n)) {
            o.authPort = n;
        } else if (arg == "--transfer-pause-ms" && ParseInt(value, 0, 60000, &n)) {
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
    if (o.home.empty())
        return Usage();

    // One program folder per process: registry, databases and logs live there.
    std::error_code ec;
    std::filesystem::create_directories(o.home, ec);
    const std::string home = std::filesystem::absolute(o.home, ec).string();
    setenv("VELODAR_HOME", home.c_str(), 1);
    const std::string datPath = home + "/" + kAppDatabaseFile;
    if (!std::filesystem::exists(datPath) && !CreateAppDatabaseFile(datPath)) {
        PrintLine("error database " + datPath);
        return 1;
    }
    if (!g_AppDatabase.Open(datPath)) {
        PrintLine("error database " + OneLine(kAppDatabaseOpenError));
        return 1;
    }
    LoadEngineSettings(g_AppDatabase, nullptr);

    if (o.listHost.empty())
        g_AppDatabase.GetServerAddress(&o.listHost);
    if (o.listPort < 0) {
        std::uint16_t port = kListServerPort;
        g_AppDatabase.GetServerPort(&port);
        o.listPort = port;
    }
    if (o.cashHost.empty())
        o.cashHost = o.listHost;
    // The payment tickets come from the authentication server on the cash host.
    if (o.authHost.empty())
        o.authHost = o.cashHost;

    CNodeDispatcher dispatcher;
    CNodeHost host(dispatcher);
    CNodeAnswers answers;
    COwnFileServers ownServers;
    CLoginChain chain(host, ownServers);
    CNodePeers peers(chain, ownServers, {o.authHost, static_cast<std::uint16_t>(o.authPort)});
    CNodeSink sink(dispatcher, chain, peers);
    SetEventSink(&sink);

    // As the main window does when it opens: the responder's index, and the
    // queues of the last run back from "rtfl.db".
    g_SearchRobot.OpenIndex();
    g_CompleteListDB.Open();
    g_TransferManager.SetQuestions(&answers);
    g_TransferManager.RestoreQueues();

    g_pServerList = new CServerList();
    if (CreateListSession()->SetServer(o.listHost.c_str(), static_cast<std::uint16_t>(o.listPort)) != 0 ||
        CreateCashSession()->SetServer(o.cashHost.c_str(), static_cast<std::uint16_t>(o.cashPort)) != 0 ||
        g_pCashSession->SetFallbackHost(o.listHost.c_str()) != 0) {
        PrintLine("error servers 서버의 초기화에 실패했습니다.");
        return 1;
    }

    CNodeServers servers;
    servers.listHost = o.listHost;
    servers.listPort = static_cast<std::uint16_t>(o.listPort);
    servers.probePort = static_cast<std::uint16_t>(o.probePort);
    CNodeCommands commands(dispatcher, chain, host, answers, peers, servers);

    // The reader only posts; a line is handled on the dispatcher in order.
    std::thread reader([&dispatcher, &commands] {
        std::string line;
        while (std::getline(std::cin, line))
            dispatcher.Post([&commands, line] { commands.Run(line); });
        dispatcher.Post([&commands] { commands.Run("quit"); });
    });
    reader.detach();

    PrintLine("ready " + home);
    dispatcher.Run(g_Timing.windowTickMs.load(), [&chain] { chain.RequestPointsTick(); },
                   [&chain] { chain.OnReconnectTimer(); });

    SetEventSink(nullptr);
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    std::fflush(stdout);
    // The reader may still block on standard input; end without unwinding it.
    std::_Exit(0);
}
