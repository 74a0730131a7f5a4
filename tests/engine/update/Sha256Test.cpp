/*
 * Checks Sha256Hex on strings and Sha256FileHex on files, including one larger than a read block.
 * It also checks CheckFileSha256, which compares a file's digest with a hex string and returns 1
 * or 0.
 */
#include "engine/update/Sha256.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

using test::TempDir;
using test::WriteFile;

// Published test vectors of the algorithm.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(Sha256Hex("abc"), kAbc);
    EXPECT_EQ(Sha256Hex(""), kEmpty);
    TempDir dir;
    // Larger than one read block, so the blocks are chained correctly.
    std::string big(200000, 'a');
    WriteFile(dir / "big", big);
    EXPECT_EQ(Sha256FileHex((dir / "big").string()), Sha256Hex(big));
    // A file that cannot be opened yields an empty string, not the digest of empty input.
    EXPECT_EQ(Sha256FileHex((dir / "missing").string()), "");
}

TEST(Sha256, CheckAcceptsOnlyAMatchingWellFormedDigest) {
    TempDir dir;
    std::string path = (dir / "f").string();
    WriteFile(path, "abc");
    std::string upper = kAbc;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    struct {
        std::string digest;
        int expect;
    } cases[] = {
        {kAbc, 1},
        {upper, 1},
        {std::string("  ") + kAbc + "\r\n", 1},
        {kEmpty, 0},
        {std::string(kAbc).substr(0, 63), 0},
        {std::string(kAbc) + "0", 0},
        {std::string(kAbc).replace(0, 1, "g"), 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFileSha256(path, c.digest), c.expect) << "digest '" << c.digest << "'";
    // A missing file fails even against the empty-input digest, so absence is never read as empty
    // content.
    EXPECT_EQ(CheckFileSha256((dir / "missing").string(), kEmpty), 0);
}

} // namespace
} // namespace velodar
