#pragma once
// The whole test service in one object: the list, cash and authentication
// servers sharing one user table and one ticket book, the probe echo and
// (when given a folder) the web host, all on 127.0.0.1. Start() with zero
// ports picks free ones; Ports() tells which. The parts are reachable for
// scripting. Stop() (or the destructor) stops every server and joins every
// thread.

#include "service/AuthServer.h"
#include "service/CashServer.h"
#include "service/HttpHost.h"
#include "service/ListServer.h"
#include "service/ProbeEcho.h"
#include "service/TicketBook.h"
#include "service/UserTable.h"

#include <filesystem>

namespace velodar::testservice {

struct ServicePorts {
    uint16_t list = 0;
    uint16_t cash = 0;
    uint16_t auth = 0;
    uint16_t probe = 0; // UDP
    uint16_t http = 0;  // 0 after Start when no web folder was given
};

class TestService {
public:
    TestService();
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // False (and nothing left running) when any server cannot start.
    bool Start(const ServicePorts& ports = {}, const std::filesystem::path& webFolder = {});
    void Stop();
    ServicePorts Ports() const;

    // Adds an account with the usual defaults.
    void AddUser(const std::string& id, const std::string& password, int64_t balance = 0);

    UserTable& Users() { return m_users; }
    TicketBook& Tickets() { return m_tickets; }
    ListServer& List() { return m_list; }
    CashServer& Cash() { return m_cash; }
    AuthServer& Auth() { return m_auth; }
    ProbeEcho& Probe() { return m_probe; }
    HttpHost& Web() { return m_web; }

private:
    UserTable m_users;
    TicketBook m_tickets;
    ListServer m_list;
    CashServer m_cash;
    AuthServer m_auth;
    ProbeEcho m_probe;
    HttpHost m_web;
    bool m_webRunning = false;
};

} // namespace velodar::testservice
