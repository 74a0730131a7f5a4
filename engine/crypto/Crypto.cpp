/*
 * Holds one process-wide cipher key and applies it to buffers in place. InitCrypto hashes the pass
 * phrase's CP949 bytes with MD5 and keeps five digest bytes, zero-padded to sixteen, together with
 * the RC4-or-RC2 choice; CryptCleanup wipes them. EncryptBuffer and DecryptBuffer build a fresh
 * cipher context from that key on every call, so no cipher state carries from one buffer to the
 * next. Every key function takes the recursive CryptoLock, and the password-field helpers wrap a
 * single call in a CCryptoBracket.
 */
#include "engine/crypto/Crypto.h"

#include "platform/text/Cp949.h"

#include <cstring>
#include <mutex>
#include <nettle/arcfour.h>
#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <string.h>

namespace velodar {

namespace {

// 40 bits of key material from the digest, then the zero salt that the key
// derivation appends: the cipher is keyed with all 16 bytes.
constexpr size_t kKeyBytes = 5;
constexpr size_t kCipherKeyBytes = 16;
constexpr unsigned kRc2EffectiveBits = 40;
constexpr uint32_t kRc2Block = ARCTWO_BLOCK_SIZE;

// held gates every cipher call; rc2 picks the cipher for both directions; key is five digest bytes
// followed by eleven zeros.
struct CKeyState {
    bool held = false;
    bool rc2 = false;
    uint8_t key[kCipherKeyBytes] = {};
};

// Guarded by CryptoLock().
CKeyState g_key;

// Kept apart from CryptoLock, so the setter and getter never wait on a bracket; InitCrypto takes
// it only while already inside CryptoLock.
std::mutex g_passPhraseMutex; // protects g_passPhrase
std::string g_passPhrase = "0123456789abcdefghijklmnopqrs";

// The CBC helper takes a generic block function; these give it one with the
// exact signature it calls through.
void Rc2EncryptBlock(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    // The CBC helper hands the context over as const void*; the cast restores the arctwo type the
    // block function takes.
    arctwo_encrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

void Rc2DecryptBlock(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    arctwo_decrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

void Rc2Setup(arctwo_ctx* ctx) {
    // Rekeyed on every call from the held 16 bytes, with the effective key length cut to 40 bits.
    arctwo_set_key_ekb(ctx, kCipherKeyBytes, g_key.key, kRc2EffectiveBits);
}

void WipeKey() {
    // explicit_bzero keeps the wipe from being optimised away; clearing held makes both buffer
    // functions return 0.
    explicit_bzero(g_key.key, sizeof g_key.key);
    g_key.held = false;
}

} // namespace

std::recursive_mutex& CryptoLock() {
    static std::recursive_mutex lock;
    return lock;
}

void SetCryptoPassPhrase(const std::string& passPhrase) {
    std::lock_guard<std::mutex> lock(g_passPhraseMutex);
    g_passPhrase = passPhrase;
}

std::string GetCryptoPassPhrase() {
    std::lock_guard<std::mutex> lock(g_passPhraseMutex);
    return g_passPhrase;
}

int InitCrypto(const char* passPhrase, bool useRc2) {
    std::lock_guard<std::recursive_mutex> lock(CryptoLock());
    // An existing key is kept as it is, and so is its cipher choice: a different useRc2 here has
    // no effect until CryptCleanup.
    if (g_key.held)
        return 1;
    // Nothing is held at this point, so this only wipes leftover bytes; the recursive lock lets it
    // lock again.
    CryptCleanup();
    g_key.rc2 = useRc2;

    std::string phrase = passPhrase ? std::string(passPhrase) : GetCryptoPassPhrase();
    std::string bytes;
    // Fails with no key held, because the cleanup above already ran.
    if (!Utf8ToCp949(phrase, &bytes))
        return 0;

    md5_ctx md5;
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_init(&md5);
    md5_update(&md5, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    md5_digest(&md5, sizeof digest, digest);

    // Example: digest bytes d0..d15 give the key d0 d1 d2 d3 d4 followed by eleven zero bytes.
    std::memset(g_key.key, 0, sizeof g_key.key);
    std::memcpy(g_key.key, digest, kKeyBytes);
    // The digest and the encoded phrase are wiped as soon as the key is copied.
    explicit_bzero(digest, sizeof digest);
    explicit_bzero(bytes.data(), bytes.size());
    g_key.held = true;
    return 1;
}

void CryptCleanup() {
    std::lock_guard<std::recursive_mutex> lock(CryptoLock());
    WipeKey();
}

uint32_t EncryptBuffer(uint8_t* buffer, uint32_t length, uint32_t bufferSize) {
    std::lock_guard<std::recursive_mutex> lock(CryptoLock());
    if (!g_key.held || !buffer || length == 0)
        return 0;

    if (!g_key.rc2) {
        // RC4 keeps the length, so only length bytes of room are needed; the check comes before
        // any byte is changed.
        if (bufferSize < length)
            return 0;
        arcfour_ctx rc4;
        arcfour_set_key(&rc4, kCipherKeyBytes, g_key.key);
        arcfour_crypt(&rc4, length, buffer, buffer);
        explicit_bzero(&rc4, sizeof rc4);
        return length;
    }

    // PKCS#5: always 1..8 bytes of padding, each holding the pad length.
    uint32_t pad = kRc2Block - length % kRc2Block;
    // The overflow test comes before the sum, so a length near UINT32_MAX cannot wrap into a small
    // total.
    if (length > UINT32_MAX - pad || bufferSize < length + pad)
        return 0;
    uint32_t total = length + pad;
    // Example: length 12 gives pad 4 and total 16; length 16 gives a whole extra block, pad 8 and
    // total 24.
    std::memset(buffer + length, static_cast<int>(pad), pad);
    arctwo_ctx rc2;
    Rc2Setup(&rc2);
    // A fresh zero IV on every call, because cbc_encrypt advances the IV it is given.
    uint8_t iv[kRc2Block] = {};
    cbc_encrypt(&rc2, Rc2EncryptBlock, kRc2Block, iv, total, buffer, buffer);
    explicit_bzero(&rc2, sizeof rc2);
    return total;
}

uint32_t DecryptBuffer(uint8_t* buffer, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(CryptoLock());
    if (!g_key.held || !buffer || length == 0)
        return 0;

    if (!g_key.rc2) {
        arcfour_ctx rc4;
        arcfour_set_key(&rc4, kCipherKeyBytes, g_key.key);
        arcfour_crypt(&rc4, length, buffer, buffer);
        explicit_bzero(&rc4, sizeof rc4);
        return length;
    }

    // Rejected before any byte is deciphered, so this failure leaves the buffer untouched.
    if (length % kRc2Block != 0)
        return 0;
    arctwo_ctx rc2;
    Rc2Setup(&rc2);
    uint8_t iv[kRc2Block] = {};
    cbc_decrypt(&rc2, Rc2DecryptBlock, kRc2Block, iv, length, buffer, buffer);
    explicit_bzero(&rc2, sizeof rc2);
    // Example: a last byte of 3 needs the last three bytes all to be 3 and returns length minus 3;
    // a 0 or a value above 8 fails.
    uint8_t pad = buffer[length - 1];
    if (pad == 0 || pad > kRc2Block)
        return 0;
    for (uint32_t i = length - pad; i < length; ++i)
        if (buffer[i] != pad)
            return 0;
    return length - pad;
}

// The bracket initialises the configured phrase with RC4, so success means all 12 bytes came back
// enciphered.
int EncipherPasswordField(uint8_t field[kPasswordFieldSize]) {
    CCryptoBracket bracket;
    if (!bracket.Ok())
        return 0;
    return EncryptBuffer(field, kPasswordFieldSize, kPasswordFieldSize) == kPasswordFieldSize ? 1 : 0;
}

// RC4 with the same key produces the same keystream, so deciphering is the same XOR that
// enciphering applied.
int DecipherPasswordField(uint8_t field[kPasswordFieldSize]) {
    CCryptoBracket bracket;
    if (!bracket.Ok())
        return 0;
    return DecryptBuffer(field, kPasswordFieldSize) == kPasswordFieldSize ? 1 : 0;
}

} // namespace velodar
