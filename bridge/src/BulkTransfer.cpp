// Chunk lengths of the camera's bulk transfer.
#include "bridge/BulkTransfer.h"
#include "bridge/RemCommands.h"

// Splits a total into a first chunk with the remainder and full chunks after it, or returns an
// empty list when one chunk would do.
std::vector<std::size_t> BulkChunkLengths(std::size_t total) {
    std::vector<std::size_t> chunks;
    if (total <= kChunkSize) {
        return chunks;
    }
    std::size_t first = total % kChunkSize;
    // An exact multiple would otherwise begin with a chunk of zero bytes.
    if (first == 0) {
        first = kChunkSize;
    }
    chunks.push_back(first);
    for (std::size_t done = first; done < total; done += kChunkSize) {
        chunks.push_back(kChunkSize);
    }
    return chunks;
}
