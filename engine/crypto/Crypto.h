#pragma once
// The saved-password cipher. One process-wide key, derived from a pass phrase,
// enciphers the remembered password in the registry and the second password
// field of the list-server login record; the list server deciphers that field,
// so the key derivation and cipher must stay byte-exact:
//   key = first 5 bytes of MD5(pass phrase) followed by 11 zero bytes (a
//   40-bit key with its zero salt); RC4 keyed with those 16 bytes, a fresh
//   keystream for every buffer. The RC2 choice uses the same 16 bytes with an
//   effective key length of 40 bits, CBC with a zero IV and PKCS#5 padding.
//
// Users bracket their work: take a CCryptoBracket (which locks and calls
// InitCrypto(nullptr, false)), encipher or decipher one buffer, and let the
// bracket clean up. The functions below also lock on their own, so a call
// outside a bracket is never a data race, but only a bracket keeps another
// thread from changing or dropping the key between init and use.
// No function blocks beyond that lock.

#include "engine/crypto/CryptoBracket.h"

#include <cstdint>
#include <string>

namespace velodar {

// Size of a password field: the password's CP949 bytes, zero-filled.
constexpr uint32_t kPasswordFieldSize = 12;

// The configured pass phrase (a setting; its default is the value the
// service's list server expects and with which stored passwords were
// enciphered). Hashed as its CP949 bytes, without a terminator.
void SetCryptoPassPhrase(const std::string& passPhrase);
std::string GetCryptoPassPhrase();

// 1 when a key is in place afterwards. A key already in place is kept, even
// when another pass phrase is given; CryptCleanup first to change it. A null
// pass phrase means the configured one. 0 when the pass phrase has no CP949
// form.
int InitCrypto(const char* passPhrase, bool useRc2);

// Drops the key (its bytes are wiped). Safe to call when none is held.
void CryptCleanup();

// Enciphers length bytes in place. Returns the enciphered length (for RC4 the
// same; for RC2 rounded up to the next whole 8-byte block, always adding
// padding), or 0 when no key is held, the buffer is null, the length is 0 or
// bufferSize is too small for the result; the buffer is then unchanged.
uint32_t EncryptBuffer(uint8_t* buffer, uint32_t length, uint32_t bufferSize);

// Deciphers length bytes in place. Returns the plain length, or 0 when no key
// is held, the buffer is null, the length is 0, or (RC2) the length is not
// whole blocks or the padding is wrong; the buffer may then be partly
// processed.
uint32_t DecryptBuffer(uint8_t* buffer, uint32_t length);

// One whole bracket over a password field with the configured pass phrase
// and RC4. 1 on success; 0 leaves the field as it was.
int EncipherPasswordField(uint8_t field[kPasswordFieldSize]);
int DecipherPasswordField(uint8_t field[kPasswordFieldSize]);

} // namespace velodar
