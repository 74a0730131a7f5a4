/*
 * Keeps the cipher lock for a bracket's whole life; m_lock is declared first, so InitCrypto runs
 * while the lock is already held.
 */
#include "engine/crypto/CryptoBracket.h"

#include "engine/crypto/Crypto.h"

namespace velodar {

CCryptoBracket::CCryptoBracket() : m_lock(CryptoLock()), m_ok(InitCrypto(nullptr, false) == 1) {}

CCryptoBracket::~CCryptoBracket() {
    // Runs before m_lock is destroyed, so the key is wiped before another thread can take the
    // lock.
    CryptCleanup();
}

} // namespace velodar
