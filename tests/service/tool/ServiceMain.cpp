// velodar-testservice: the test service as a program, for running it by
// hand or from a script. It prints one "name port" line per server, then
// reads commands on standard input until "quit" or the end of input (or,
// with --wait-signal, waits for SIGINT/SIGTERM instead).

#include "service/StandInPages.h"
#include "service/TestService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

using namespace velodar::testservice;

namespace {

void Usage() {
    std::cerr << "usage: velodar-testservice [--list-port N] [--cash-port N] [--auth-port N]\n"
                 "         [--probe-port N] [--http-port N] [--web DIR] [--user ID:PASSWORD[:BALANCE]]...\n"
                 "         [--pass-phrase TEXT] [--version N] [--kick-old] [--wait-signal]\n"
                 "commands: online | notice ID VALUE | note TO FROM TEXT | balance ID VALUE | drop ID | quit\n";
}

// Base 10, and the whole argument must be a number in 0..65535, so "8080x", "-1" and "70000" are
// refused; 0 leaves the port for Start to pick.
bool ParsePort(const char* text, uint16_t* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 65535)
        return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

bool AddUser(TestService& service, const std::string& text) {
    std::istringstream in(text);
    std::string id, password, balance;
    // "alice:pw" adds alice with password pw and balance 0, and "alice:pw:500" gives balance 500;
    // without a colon the password read fails and the argument is refused.
    if (!std::getline(in, id, ':') || !std::getline(in, password, ':') || id.empty())
        return false;
    std::getline(in, balance);
    service.AddUser(id, password, balance.empty() ? 0 : std::atoll(balance.c_str()));
    return true;
}

void RunCommands(TestService& service) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        // Every non-empty command except quit answers one line, ok or failed, so a script can pair
        // commands with results; empty lines get no answer.
        bool ok = true;
        if (command == "quit") {
            break;
        } else if (command == "online") {
            for (const auto& id : service.List().OnlineUsers())
                std::cout << id << ' ';
            std::cout << '\n';
        } else if (command == "notice") {
            std::string id;
            long long value = 0;
            in >> id >> value;
            ok = service.List().PushNotice(id, static_cast<uint32_t>(value));
        } else if (command == "note") {
            std::string to, from, text;
            in >> to >> from;
            // std::ws skips the blanks after FROM, so the note keeps any spaces inside the rest of
            // the line.
            std::getline(in >> std::ws, text);
            ok = service.List().PushNote(to, from, text);
        } else if (command == "balance") {
            std::string id;
            long long value = 0;
            in >> id >> value;
            // Because of &&, no balance message is pushed when the ID is not in the table.
            ok = service.Users().SetBalance(id, value) && service.List().PushBalance(id, value);
        } else if (command == "drop") {
            std::string id;
            in >> id;
            // Both calls always run, so the user is dropped from whichever server holds it; the
            // command fails only when neither did.
            bool list = service.List().DropUser(id);
            bool cash = service.Cash().DropUser(id);
            ok = list || cash;
        } else if (!command.empty()) {
            ok = false;
        }
        if (!command.empty())
            std::cout << (ok ? "ok" : "failed") << std::endl;
    }
}

} // namespace

int main(int argc, char** argv) {
    TestService service;
    ServicePorts ports;
    std::string web;
    bool waitSignal = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--kick-old") {
            service.List().SetDuplicateLogin(ListServer::DuplicateLogin::KickOld);
            continue;
        }
        if (arg == "--wait-signal") {
            waitSignal = true;
            continue;
        }
        // Every option except the two flags above needs a value, so a trailing option, even an
        // unknown one, ends in the usage text and exit code 2.
        if (!value) {
            Usage();
            return 2;
        }
        ++i;
        if (arg == "--list-port")
            ok = ParsePort(value, &ports.list);
        else if (arg == "--cash-port")
            ok = ParsePort(value, &ports.cash);
        else if (arg == "--auth-port")
            ok = ParsePort(value, &ports.auth);
        else if (arg == "--probe-port")
            ok = ParsePort(value, &ports.probe);
        else if (arg == "--http-port")
            ok = ParsePort(value, &ports.http);
        else if (arg == "--web")
            web = value;
        else if (arg == "--user")
            ok = AddUser(service, value);
        else if (arg == "--pass-phrase")
            service.List().SetPassPhrase(value);
        else if (arg == "--version")
            service.List().SetRequiredVersion(static_cast<uint32_t>(std::strtoul(value, nullptr, 10)));
        else
            ok = false;
        if (!ok) {
            Usage();
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Server threads inherit this mask, so SIGINT and SIGTERM stay pending until sigwait takes
    // them, and Stop runs instead of the signal ending the process.
    if (waitSignal)
        pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before any server thread exists

    if (!service.Start(ports, web)) {
        std::cerr << "velodar-testservice: a port could not be opened\n";
        return 1;
    }
    // Added only when a folder was given, since only then is the web host running.
    if (!web.empty())
        AddStandInPages(service.Web(), web);
    ServicePorts p = service.Ports();
    // Printed after Start so the lines show the ports actually opened, including ones picked for
    // zero; endl flushes them for a waiting script.
    std::cout << "list " << p.list << "\ncash " << p.cash << "\nauth " << p.auth << "\nprobe " << p.probe
              << "\nhttp " << p.http << std::endl;

    if (waitSignal) {
        int received = 0;
        sigwait(&signals, &received);
    } else {
        RunCommands(service);
    }
    // Reached after quit, end of input or a signal; stops every server before exiting with 0.
    service.Stop();
    return 0;
}
