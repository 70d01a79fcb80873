// Writes one text value into the PC's registry, creating the key when it is missing.
#include "guard/WriteRegistryString.h"
#include <vector>

namespace guard {

bool WriteRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, std::u16string_view text) {
    plat::HKEY key = nullptr;
    if (plat::RegCreateKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS || !key) return false;
    std::vector<plat::BYTE> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        data.push_back(static_cast<plat::BYTE>(c & 0xFF));
        data.push_back(static_cast<plat::BYTE>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    const plat::LONG result =
        plat::RegSetValueEx(key, valueName, plat::REG_SZ, data.data(), static_cast<plat::DWORD>(data.size()));
    plat::RegCloseKey(key);
    return result == plat::ERROR_SUCCESS;
}

} // namespace guard
