// Fuzzes the data-file loader: the first byte picks the record's type and kind, the rest is the file.
#include "common/DataFile.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int kTypes[] = {3, 4, 16, 18, 19, 21, 34, 12, 5};
    const int type = kTypes[data[0] % 9];
    const int kind = (data[0] / 9) % 4;
    CDataFile file(type, kind, FuzzInputFile(data + 1, size - 1, ".dat"));
    file.OpenRead();
    bool ok = file.Load();
    file.Close();
    if (ok && file.HasError()) __builtin_trap();  // success never comes with an error code
    if (!ok && !file.HasError()) __builtin_trap();  // a refusal always says why
    return 0;
}
