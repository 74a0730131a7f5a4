/*
 * Computes SHA-256 with nettle, either over a file read in 64 KiB blocks or over a string in
 * memory, and renders it as 64 lower-case hex digits. CheckFileSha256 brings the expected digest
 * into the same form and compares the two strings.
 */
#include "engine/update/Sha256.h"

#include <nettle/sha2.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace velodar {

namespace {

std::string ToHex(const uint8_t* digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(SHA256_DIGEST_SIZE * 2);
    for (size_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        // High nibble first, so byte 0xA5 becomes "a5".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// Trims blanks, requires exactly 64 characters and lowers A-F. Any other character yields an empty
// string, which CheckFileSha256 treats as not well formed.
std::string Normalise(const std::string& hex) {
    size_t b = hex.find_first_not_of(" \t\r\n");
    size_t e = hex.find_last_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    std::string s = hex.substr(b, e - b + 1);
    if (s.size() != SHA256_DIGEST_SIZE * 2)
        return {};
    for (char& c : s) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    return s;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

std::string Sha256FileHex(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return {};
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
        size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
        if (n > 0)
            sha256_update(&ctx, n, buf.data());
        // A short read ends the loop: at end of file the digest follows, while a read error
        // returns empty as if the file were unreadable.
        if (n < buf.size()) {
            if (std::ferror(f.get()))
                return {};
            break;
        }
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    return ToHex(digest);
}

std::string Sha256Hex(const std::string& bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    return ToHex(digest);
}

int CheckFileSha256(const std::string& path, const std::string& expectedHex) {
    std::string want = Normalise(expectedHex);
    // A malformed expected digest fails before the file is opened.
    if (want.empty())
        return 0;
    std::string got = Sha256FileHex(path);
    return !got.empty() && got == want ? 1 : 0;
}

} // namespace velodar
