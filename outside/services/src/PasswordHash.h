// Salted password hashes (PBKDF2 with HMAC-SHA-256) in the text form the settings database keeps:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#pragma once
#include <string>
#include <string_view>

class PasswordHash {
public:
    static constexpr int kIterations = 20000;
    // A new random salt each call.
    static std::string Make(std::u16string_view password);
    // Constant-time comparison; false for a stored text that does not read.
    static bool Verify(std::u16string_view password, std::string_view stored);
    // Letter case folded the way stored user passwords match (Latin and Cyrillic).
    static std::u16string Fold(std::u16string_view password);
};
