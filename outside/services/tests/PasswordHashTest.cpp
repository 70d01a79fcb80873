// The digest and the salted password hashes.
#include "PasswordHash.h"
#include "Sha256.h"
#include <gtest/gtest.h>
#include <string>

namespace {
// Checks the SHA-256 digest against known values, written out as lower-case hex by the helper
// here, and then the password hashes built on salt and repeated iterations. Make turns a password
// into a stored text, and Verify takes the salt and iteration count from that text to test a
// candidate.
std::string Hex(const Sha256::Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        // The high four bits come first, so byte 0xba gives "ba".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
} // namespace

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The 56-character input leaves no room for the padding and length in its 64-byte block, so a
    // second block is needed.
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, Hex(Sha256::Of(c.input.data(), c.input.size())));
}

TEST(PasswordHash, VerifiesOnlyItsOwnPasswordAndSaltsEachHash) {
    const std::string a = PasswordHash::Make(u"Секрет-42");
    const std::string b = PasswordHash::Make(u"Секрет-42");
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_TRUE(PasswordHash::Verify(u"Секрет-42", a));
    EXPECT_TRUE(PasswordHash::Verify(u"Секрет-42", b));
    // Fold lowers case, but Verify does not: a small first letter is already another password.
    EXPECT_FALSE(PasswordHash::Verify(u"секрет-42", a));
    EXPECT_FALSE(PasswordHash::Verify(u"", a));
    EXPECT_EQ(PasswordHash::Fold(u"ПаРоЛь Abc"), u"пароль abc");
}

TEST(PasswordHash, StoredTextsThatDoNotReadNeverVerify) {
    const std::string good = PasswordHash::Make(u"x");
    // The texts fail in different ways: missing fields, an iteration count of 0, a hash two digits
    // short or two too long, and a salt that is not hex.
    for (const std::string& bad :
         {std::string(""), std::string("plain"), std::string("pbkdf2-sha256$"),
          std::string("pbkdf2-sha256$0$00$") + std::string(64, '0'), good.substr(0, good.size() - 2),
          good + "00", std::string("pbkdf2-sha256$1$zz$") + std::string(64, '0')})
        EXPECT_FALSE(PasswordHash::Verify(u"x", bad)) << bad;
}

TEST(PasswordHash, MatchesThePublishedKeyDerivation) {
    // PBKDF2-HMAC-SHA-256 of "password" with salt "salt": 1 and 4096 iterations (RFC 7914 style vectors).
    struct Case {
        int iterations;
        const char* hash;
    } cases[] = {{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                 {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}};
    for (const Case& c : cases) {
        // The fields are the scheme, the iteration count, the salt in hex (73616c74 is "salt") and
        // the hash in hex.
        const std::string stored = "pbkdf2-sha256$" + std::to_string(c.iterations) + "$73616c74$" + c.hash;
        EXPECT_TRUE(PasswordHash::Verify(u"password", stored)) << c.iterations;
        EXPECT_FALSE(PasswordHash::Verify(u"passwort", stored)) << c.iterations;
    }
}
