// How the camera connection splits a large send into acknowledged chunks.
#pragma once
#include <cstddef>
#include <vector>

// The chunk lengths of a send of total bytes: empty when it goes out in one piece (at most one
// chunk size); otherwise total mod 1332 first (1332 when that is 0), then chunks of 1332.
std::vector<std::size_t> BulkChunkLengths(std::size_t total);
