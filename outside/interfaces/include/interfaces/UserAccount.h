// A stored user account as it passes to and from the system service.
#pragma once
#include <string>

struct UserAccount {
    std::u16string name;
    // Passed in clear by AddUser/UpdateUser only; the store keeps a salted hash of the
    // case-folded text, so FindUser hands it back empty (UpdateUser with an empty password keeps
    // the stored one). QelSystem::VerifyUserPassword checks a typed password.
    std::u16string password;
    std::u16string description;
    // 0 factory, 1 administrator, 2 user.
    int level = 3;
};
