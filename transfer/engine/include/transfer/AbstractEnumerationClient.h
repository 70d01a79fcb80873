// Receiver of a folder listing: one call per folder and per file met; non-zero stops the listing.
#pragma once
#include <string>

namespace transfer {

class AbstractEnumerationClient {
public:
    virtual ~AbstractEnumerationClient() = default;
    virtual int OnDirectory(const std::u16string& path, const std::u16string& name) {
        (void)path;
        (void)name;
        return 0;
    }
    virtual int OnFile(const std::u16string& path, const std::u16string& name) {
        (void)path;
        (void)name;
        return 0;
    }
};

} // namespace transfer
