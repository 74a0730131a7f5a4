#pragma once
// The desktop's Secret Service (through libsecret) as the keeper of the
// remembered password, filed under the user ID. Where no Secret Service runs
// the settings fall back to the enciphered registry value.
//
// Threads: any; every call blocks on the session bus for as long as the
// service takes (it may ask the user to unlock the keyring).

#include <atomic>
#include <string>

namespace velodar {

enum class EVaultMode {
    Auto,         // use the Secret Service when the session has a bus
    RegistryOnly, // never ask it (tests that must not reach a real keyring)
};

class CPasswordVault {
public:
    // Whether this build has Secret Service support at all.
    static bool Compiled();

    static void SetMode(EVaultMode mode);
    static EVaultMode Mode();
    // Compiled, mode Auto and a session bus address in the environment.
    static bool Usable();

    // 1 stored; 0 when the service cannot be used or refused.
    static int Store(const std::string& userId, const std::string& password);
    // 1 found (*password set), 0 none stored, -1 the service cannot be used.
    static int Lookup(const std::string& userId, std::string* password);
    // 1 removed or none was there; 0 when the service cannot be used.
    static int Clear(const std::string& userId);
};

} // namespace velodar
