#pragma once
// The stream cipher with which the program enciphers the second password
// field of its login record: RC4 keyed with the first 5 bytes of the MD5
// digest of a pass phrase followed by 11 zero bytes, a fresh keystream for
// every field. Enciphering and deciphering are the same operation.
// Stateless; safe from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::testservice {

// The pass phrase the service expects unless a test configures another.
extern const char* const kDefaultPassPhrase;

std::vector<uint8_t> ApplyPasswordCipher(const std::string& passPhrase, const std::vector<uint8_t>& bytes);

} // namespace velodar::testservice
