/*
 * Builds the service endpoints from the application database and from values under the program's
 * registry key. Each port value is used only when it reads and lies in 1..65535; otherwise a
 * built-in port is used. The cash host falls back to the list host, and the authentication host is
 * always the cash host.
 */
#include "app/ServiceEndpoints.h"

#include <vector>

#include "engine/registry/RegistryRoutines.h"
#include "engine/session/AuthClient.h"
#include "engine/session/CashSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/udp/UdpProbe.h"
#include "engine/update/UpdateVersions.h"

namespace velodar {
namespace {

std::uint16_t ReadPort(const char* name, std::uint16_t fallback) {
    std::uint32_t value = 0;
    // 0, or for example 70000, falls back.
    if (RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, &value) != 1 || value == 0 || value > 0xFFFF)
        return fallback;
    return static_cast<std::uint16_t>(value);
}

std::string ReadText(const char* name) {
    std::vector<char> buffer(256);
    // Goes in as the buffer size and comes back as the length read, which bounds the string built
    // below.
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    if (!RegQueryData(HKEY_LOCAL_MACHINE, kAppKey, name, buffer.data(), &length))
        return {};
    std::string text(buffer.data(), length);
    // A value written with its terminator still names the same host.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

} // namespace

CServiceEndpoints ReadServiceEndpoints() {
    CServiceEndpoints e;
    g_AppDatabase.GetServerAddress(&e.listHost);
    std::uint16_t listPort = kListServerPort;
    // The database's port, if any, replaces the built-in one, and the registry value then
    // overrides both.
    g_AppDatabase.GetServerPort(&listPort);
    e.listPort = ReadPort(kListServerPortValue, listPort);
    e.cashHost = ReadText(kCashServerAddressValue);
    if (e.cashHost.empty())
        e.cashHost = e.listHost;
    e.cashPort = ReadPort(kCashServerPortValue, CCashSession::kPort);
    e.authHost = e.cashHost;
    e.authPort = ReadPort(kAuthServerPortValue, CAuthClient::kPort);
    e.probePort = ReadPort(kProbeServerPortValue, CUdpProbe::kServerPort);
    e.webHost = GetWebHost();
    std::uint32_t answerMs = 0;
    // Only 1000..600000 ms is taken; 500, for example, leaves the default in place.
    if (RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kLoginAnswerTimeoutValue, &answerMs) == 1 && answerMs >= 1000 &&
        answerMs <= 600000)
        e.loginAnswerTimeoutMs = static_cast<int>(answerMs);
    return e;
}

} // namespace velodar
