#pragma once
// Serialises one init-use-cleanup bracket of the process-wide cipher key:
// the constructor takes the cipher lock and calls InitCrypto(nullptr, false)
// (the configured pass phrase, RC4); the destructor calls CryptCleanup and
// releases the lock. Any thread; blocks while another thread holds a bracket.
// The lock is re-entrant, so the cipher functions may be called inside.

#include <mutex>

namespace velodar {

class CCryptoBracket {
public:
    CCryptoBracket();
    ~CCryptoBracket();
    CCryptoBracket(const CCryptoBracket&) = delete;
    CCryptoBracket& operator=(const CCryptoBracket&) = delete;

    // Whether InitCrypto succeeded, so EncryptBuffer/DecryptBuffer can work.
    bool Ok() const { return m_ok; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_ok;
};

// The lock every bracket and every cipher function takes.
std::recursive_mutex& CryptoLock();

} // namespace velodar
