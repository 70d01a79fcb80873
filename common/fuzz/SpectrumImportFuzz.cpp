// Fuzzes the spectrum importer: the first byte picks the format code, the rest is the file.
#include "common/SpectrumImport.h"
#include "FuzzInput.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const short code = static_cast<short>(data[0] % 13);
    const int capacity = 1 + (data[0] / 13) % 64;
    std::vector<int> counts(static_cast<std::size_t>(capacity)), second(static_cast<std::size_t>(capacity));
    double offset = 0, slope = 0, time1 = 0, time2 = 0;
    ImportSpectrumFile(FuzzInputFile(data + 1, size - 1, ".txt"), code, capacity, counts.data(), second.data(), offset,
                       slope, time1, time2);
    return 0;
}
