/*
 * Keys RC4 with the first 5 bytes of the pass phrase's MD5 digest, zero-padded to 16 bytes, and
 * runs the bytes through a fresh keystream, so one call both enciphers and deciphers.
 */
#include "service/PasswordCipher.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

namespace velodar::testservice {

const char* const kDefaultPassPhrase = "0123456789abcdefghijklmnopqrs";

std::vector<uint8_t> ApplyPasswordCipher(const std::string& passPhrase, const std::vector<uint8_t>& bytes) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passPhrase.size(), reinterpret_cast<const uint8_t*>(passPhrase.data()));
    md5_digest(&md5, sizeof digest, digest);

    // A 40-bit key: 5 digest bytes, then 11 zero bytes of salt.
    uint8_t key[16] = {};
    for (int i = 0; i < 5; ++i)
        key[i] = digest[i];

    arcfour_ctx rc4;
    arcfour_set_key(&rc4, sizeof key, key);
    std::vector<uint8_t> out(bytes.size());
    // An empty input gives an empty output without touching the keystream.
    if (!bytes.empty())
        arcfour_crypt(&rc4, bytes.size(), out.data(), bytes.data());
    return out;
}

} // namespace velodar::testservice
