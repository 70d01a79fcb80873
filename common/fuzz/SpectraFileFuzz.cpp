// Fuzzes the spectrum-file reader.
#include "common/SpectraFile.h"
#include "FuzzInput.h"

// Runs arbitrary bytes through open, load and close, then traps if success and the error code
// disagree or a loaded count leaves 0..kSlots.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSpectraFile file(FuzzInputFile(data, size, ".spc"));
    file.OpenRead();
    bool ok = file.Load();
    file.Close();
    if (ok != !file.HasError()) __builtin_trap();
    if (ok && (file.GetSpectrumCount() < 0 || file.GetSpectrumCount() > CSpectraFile::kSlots)) __builtin_trap();
    return 0;
}
