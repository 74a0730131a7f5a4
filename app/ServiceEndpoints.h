#pragma once
// Where the service's central servers and web host run. These are
// installation settings under HKEY_LOCAL_MACHINE "Software\velodar\app",
// read once at start and never written back by the program: an installer
// (or a test) sets them, the program only reads them. A value that is
// missing, empty or out of range reads as its built-in default.
//
//   ListServerAddress  the list server (default: the database's built-in address)
//   ListServerPort     3823
//   CashServerAddress  the cash server, which also issues payment tickets
//                      (default: the list server's address)
//   CashServerPort     2303
//   AuthServerPort     7296 (the authentication server on the cash host)
//   ProbeServerPort    7296 (the list host's UDP reachability echo)
//   WebHost            the service's web site
//   LoginAnswerTimeout the longest wait in ms for a server's answer to a
//                      login record (30000; 1000 to 600000)
//
// Threads: any; each read blocks on the registry file for a moment.

#include <cstdint>
#include <string>

namespace velodar {

inline constexpr const char* kListServerPortValue = "ListServerPort";
inline constexpr const char* kCashServerAddressValue = "CashServerAddress";
inline constexpr const char* kCashServerPortValue = "CashServerPort";
inline constexpr const char* kAuthServerPortValue = "AuthServerPort";
inline constexpr const char* kProbeServerPortValue = "ProbeServerPort";
inline constexpr const char* kLoginAnswerTimeoutValue = "LoginAnswerTimeout";
inline constexpr int kLoginAnswerTimeoutMs = 30000;

struct CServiceEndpoints {
    std::string listHost;
    std::uint16_t listPort = 3823;
    std::string cashHost;
    std::uint16_t cashPort = 2303;
    std::string authHost;
    std::uint16_t authPort = 7296;
    std::uint16_t probePort = 7296;
    std::string webHost;
    int loginAnswerTimeoutMs = kLoginAnswerTimeoutMs;
};

// Reads every endpoint setting (g_AppDatabase must be open for the list
// server's address).
CServiceEndpoints ReadServiceEndpoints();

} // namespace velodar
