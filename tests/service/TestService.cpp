/*
 * Owns every part of the service and starts and stops them in one fixed order.
 */
#include "service/TestService.h"

namespace velodar::testservice {

// m_users and m_tickets are declared before the servers, so they are already constructed when
// their references are handed over.
TestService::TestService() : m_list(m_users), m_cash(m_users, m_tickets), m_auth(m_users, m_tickets) {}

TestService::~TestService() {
    Stop();
}

bool TestService::Start(const ServicePorts& ports, const std::filesystem::path& webFolder) {
    // && stops at the first part that fails, so the later ones are never started; the Stop call
    // below then runs over all of them.
    bool ok = m_list.Start(ports.list) && m_cash.Start(ports.cash) && m_auth.Start(ports.auth) &&
              m_probe.Start(ports.probe);
    if (ok && !webFolder.empty())
        ok = m_webRunning = m_web.Start(webFolder, ports.http);
    if (!ok)
        Stop();
    return ok;
}

void TestService::Stop() {
    m_list.Stop();
    m_cash.Stop();
    m_auth.Stop();
    m_probe.Stop();
    if (m_webRunning)
        m_web.Stop();
    m_webRunning = false;
}

ServicePorts TestService::Ports() const {
    ServicePorts ports;
    ports.list = m_list.Port();
    ports.cash = m_cash.Port();
    ports.auth = m_auth.Port();
    ports.probe = m_probe.Port();
    ports.http = m_webRunning ? m_web.Port() : 0;
    return ports;
}

void TestService::AddUser(const std::string& id, const std::string& password, int64_t balance) {
    UserAccount account;
    account.id = id;
    account.password = password;
    account.balance = balance;
    m_users.Add(account);
}

} // namespace velodar::testservice
