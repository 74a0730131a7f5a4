#pragma once
// The 115-byte record a client logs in to the list server with.
//
//   +0 u32 program version      +4 char[20] user ID     +24 char[12] password
//   +36 12 bytes: the password field enciphered (PasswordCipher)
//   +48 u16 file server's TCP port, +50 u16 search UDP port (network order)
//   +52 u8 data group           +53 char[50] server title
//   +103 u32 power mode         +107 u32 probe answered  +111 i32 probe ms
//
// Integers little-endian unless said otherwise.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::testservice {

constexpr size_t kLoginRecordSize = 115;

struct LoginRecord {
    uint32_t version = 0;
    std::string userId;                 // up to the first zero byte
    std::string password;
    std::vector<uint8_t> passwordField; // the 12 bytes as sent
    std::vector<uint8_t> cipherField;   // the 12 enciphered bytes as sent
    uint16_t tcpPort = 0;               // host order, decoded from network order
    uint16_t udpPort = 0;
    uint8_t dataGroup = 0;
    std::string title;                  // raw bytes up to the first zero
    uint32_t powerMode = 0;
    uint32_t udpReachable = 0;
    int32_t udpResponseMs = -1;
};

// False unless the payload is exactly one record.
bool ParseLoginRecord(const std::vector<uint8_t>& payload, LoginRecord* out);
// The record as a client would send it (fields cut or zero-filled to their
// widths); `cipherField` empty means "encipher the password field with the
// pass phrase".
std::vector<uint8_t> BuildLoginRecord(const LoginRecord& record, const std::string& passPhrase);

} // namespace velodar::testservice
