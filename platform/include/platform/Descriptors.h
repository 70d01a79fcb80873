// Writing and copying through open file descriptors, for code that opens its files itself (openat,
// O_NOFOLLOW, O_EXCL) and reports the failures in its own terms. An interrupted call is made again.
#pragma once
#include "platform/Types.h"
#include <cstddef>

namespace plat {

// Writes all of the data: 0, or the errno that stopped it (EIO for a write that took nothing);
// `written` gets what was written either way.
PLAT_API int WriteAllTo(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);
// Copies what `in` holds from its offset to its end onto `out`: 0, or the errno that stopped it;
// `readFailed` tells a failed read from a failed write.
PLAT_API int CopyAll(int in, int out, bool* readFailed = nullptr);

} // namespace plat
