/*
 * Checks the module-wide cipher that works on fixed-size password fields and on whole buffers. It
 * covers RC4 for the field calls and for InitCrypto with its second argument false, and RC2 in CBC
 * with padding when that argument is true. A held key outlives single calls, so every test starts
 * from no key and the default pass phrase. Results are compared with byte vectors made apart from
 * this code, and refusals must leave buffers untouched. One test changes keys under CCryptoBracket
 * on some threads while other threads encipher fields.
 */
#include "engine/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace velodar {
namespace {

using Field = std::array<uint8_t, kPasswordFieldSize>;

const char kDefaultPhrase[] = "0123456789abcdefghijklmnopqrs";

// The six letters followed by zeros, since the value-initialized array starts all zero.
Field PlainSecret() {
    Field f{};
    std::memcpy(f.data(), "secret", 6);
    return f;
}

// RC4 keyed with MD5("0123456789abcdefghijklmnopqrs")[0..5] and 11 zero bytes,
// over "secret" and six zero bytes; computed apart from this code.
const Field kSecretEnciphered = {0xfc, 0xaf, 0xa0, 0xce, 0x8f, 0x47, 0xe1, 0xc9, 0x05, 0xdd, 0x7d, 0x48};

class CryptoTest : public testing::Test {
protected:
    // Cleanup before setting the phrase drops any key an earlier test left held, so this test's
    // first InitCrypto or field call really keys afresh; TearDown repeats it so later tests in the
    // process find the same state.
    void SetUp() override {
        CryptCleanup();
        SetCryptoPassPhrase(kDefaultPhrase);
    }
    void TearDown() override {
        CryptCleanup();
        SetCryptoPassPhrase(kDefaultPhrase);
    }
};

TEST_F(CryptoTest, DefaultPassPhraseIsTheConfiguredValue) {
    EXPECT_EQ(GetCryptoPassPhrase(), kDefaultPhrase);
    EXPECT_EQ(GetCryptoPassPhrase().size(), 29u);
}

TEST_F(CryptoTest, PasswordFieldMatchesFixedVectorAndComesBack) {
    Field f = PlainSecret();
    // EncipherPasswordField works in place and returns 1 on success.
    ASSERT_EQ(EncipherPasswordField(f.data()), 1);
    EXPECT_EQ(f, kSecretEnciphered);
    Field again = PlainSecret();
    ASSERT_EQ(EncipherPasswordField(again.data()), 1);
    EXPECT_EQ(again, kSecretEnciphered) << "each operation must start a fresh keystream";
    ASSERT_EQ(DecipherPasswordField(f.data()), 1);
    EXPECT_EQ(f, PlainSecret());
}

TEST_F(CryptoTest, ExplicitPassPhraseEqualsConfiguredOne) {
    // A phrase equal to the configured one, with RC4 chosen by false, gives the field call's
    // bytes; a stream cipher adds nothing, so 12 bytes in with room for 12 returns 12.
    ASSERT_EQ(InitCrypto(kDefaultPhrase, false), 1);
    Field f = PlainSecret();
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 12), 12u);
    EXPECT_EQ(f, kSecretEnciphered);
}

TEST_F(CryptoTest, ConfiguredPassPhraseIsUsed) {
    SetCryptoPassPhrase("another phrase");
    Field f = PlainSecret();
    ASSERT_EQ(EncipherPasswordField(f.data()), 1);
    EXPECT_NE(f, kSecretEnciphered);
    ASSERT_EQ(DecipherPasswordField(f.data()), 1);
    EXPECT_EQ(f, PlainSecret());
}

TEST_F(CryptoTest, SecondInitKeepsTheFirstKey) {
    ASSERT_EQ(InitCrypto(kDefaultPhrase, false), 1);
    // The second InitCrypto reports success, yet neither its phrase nor its RC2 choice replaces
    // the held key; only a CryptCleanup, as below, lets a new key in.
    ASSERT_EQ(InitCrypto("a different pass phrase", true), 1);
    Field f = PlainSecret();
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 12), 12u); // still RC4, length unchanged
    EXPECT_EQ(f, kSecretEnciphered);

    CryptCleanup();
    ASSERT_EQ(InitCrypto("a different pass phrase", false), 1);
    f = PlainSecret();
    EncryptBuffer(f.data(), 12, 12);
    EXPECT_NE(f, kSecretEnciphered);
}

TEST_F(CryptoTest, RefusalsLeaveTheBufferUnchanged) {
    Field f = PlainSecret();
    // With no key held, both calls return 0 and do nothing.
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 12), 0u) << "no key held";
    EXPECT_EQ(DecryptBuffer(f.data(), 12), 0u) << "no key held";
    EXPECT_EQ(f, PlainSecret());

    // A null phrase takes the configured one.
    ASSERT_EQ(InitCrypto(nullptr, false), 1);
    // A zero length also returns 0, so 0 always means nothing was done.
    EXPECT_EQ(EncryptBuffer(f.data(), 0, 12), 0u);
    EXPECT_EQ(DecryptBuffer(f.data(), 0), 0u);
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 11), 0u) << "buffer smaller than the result";
    EXPECT_EQ(EncryptBuffer(nullptr, 12, 12), 0u);
    EXPECT_EQ(DecryptBuffer(nullptr, 12), 0u);
    EXPECT_EQ(f, PlainSecret());
}

TEST_F(CryptoTest, CleanupDropsTheKey) {
    ASSERT_EQ(InitCrypto(nullptr, false), 1);
    CryptCleanup();
    CryptCleanup();
    Field f = PlainSecret();
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 12), 0u);
}

TEST_F(CryptoTest, PassPhraseWithoutCp949FormFails) {
    // InitCrypto returns 0 for this phrase and holds no key afterwards, so EncryptBuffer still
    // refuses.
    EXPECT_EQ(InitCrypto("key \xF0\x9F\x98\x80", false), 0);
    Field f = PlainSecret();
    EXPECT_EQ(EncryptBuffer(f.data(), 12, 12), 0u);
}

// RC2, 16-byte key (the 5 digest bytes and the zero salt), 40 effective bits,
// CBC with a zero IV, PKCS#5 padding; vectors from an independent RC2.
TEST_F(CryptoTest, Rc2VectorsAndPadding) {
    struct Case {
        std::string plain;
        std::vector<uint8_t> cipher;
    };
    const Case cases[] = {
        {std::string("secret\0\0\0\0\0\0", 12),
         {0x80, 0xc1, 0x20, 0x87, 0x55, 0xe5, 0x49, 0xe8, 0xef, 0x52, 0xb5, 0x05, 0x8d, 0xec, 0x68, 0x5d}},
        {"12345678",
         {0xc5, 0x8c, 0x41, 0x69, 0xa6, 0x80, 0xe9, 0x7a, 0x28, 0xc4, 0xcd, 0xf2, 0xee, 0x15, 0x2e, 0xad}},
    };
    // A null phrase with true keys RC2 from the configured phrase.
    ASSERT_EQ(InitCrypto(nullptr, true), 1);
    for (const auto& c : cases) {
        // The buffer is larger than any result and filled with 0xEE, so padding must overwrite
        // filler rather than rely on zeros.
        std::vector<uint8_t> buf(32, 0xEE);
        std::memcpy(buf.data(), c.plain.data(), c.plain.size());
        auto len = static_cast<uint32_t>(c.plain.size());
        // Padding always adds bytes: the 12-byte text gets 4 pad bytes to reach 16, and the 8-byte
        // text, already one block, gets a whole 8-byte pad block, also 16; room for 15 is refused.
        EXPECT_EQ(EncryptBuffer(buf.data(), len, static_cast<uint32_t>(c.cipher.size()) - 1), 0u)
            << "no room for the padding";
        ASSERT_EQ(EncryptBuffer(buf.data(), len, 32), c.cipher.size());
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 16), c.cipher);
        // Deciphering checks and strips the padding, returning the plain length, 12 or 8.
        ASSERT_EQ(DecryptBuffer(buf.data(), 16), len);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), len), c.plain);
    }
}

TEST_F(CryptoTest, Rc2RejectsBrokenCiphertext) {
    ASSERT_EQ(InitCrypto(nullptr, true), 1);
    uint8_t buf[16] = {};
    // 12 is not a multiple of the 8-byte block.
    EXPECT_EQ(DecryptBuffer(buf, 12), 0u) << "not whole blocks";
    // Zero ciphertext deciphers to bytes whose last one is no valid pad length
    // with overwhelming likelihood; a wrong key must not pass as plain text.
    uint8_t enc[16] = {};
    std::memcpy(enc, "secret", 6);
    // Six letters and six zeros pad to two blocks.
    ASSERT_EQ(EncryptBuffer(enc, 12, 16), 16u);
    // Changing a byte of the last cipher block garbles that whole plain block, including the pad
    // length it ends with.
    enc[15] ^= 0x5A;
    EXPECT_EQ(DecryptBuffer(enc, 16), 0u);
}

TEST_F(CryptoTest, ConcurrentBracketsAllGiveTheRightBytes) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kRounds; ++i) {
                // Even threads use only the field call, which must keep giving the default
                // phrase's RC4 bytes whatever the odd threads do meanwhile.
                if (t % 2 == 0) {
                    Field f = PlainSecret();
                    if (!EncipherPasswordField(f.data()) || f != kSecretEnciphered)
                        ++wrong;
                } else {
                    // A bracket whose owner changes the key choice inside it:
                    // nobody else may see that key.
                    CCryptoBracket bracket;
                    CryptCleanup();
                    InitCrypto("someone else's phrase", true);
                    uint8_t buf[16] = {1, 2, 3};
                    if (EncryptBuffer(buf, 3, 16) != 8u)
                        ++wrong;
                    CryptCleanup();
                    InitCrypto(nullptr, false);
                    Field f = kSecretEnciphered;
                    if (DecryptBuffer(f.data(), 12) != 12u || f != PlainSecret())
                        ++wrong;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace velodar
