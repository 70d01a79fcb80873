// Loads one spectrum into the caller's count arrays, from a spectrum file (format codes 6 and 9)
// or from one of the text layouts (the other codes).
#pragma once
#include <string>

// counts and secondCounts hold capacity entries each. False when the file is missing or cannot
// be read, a spectrum file is damaged or of an unsupported version or holds no spectrum, or
// the format code names no layout; the arrays are zeroed once the file has been found.
bool ImportSpectrumFile(const std::u16string& path, short formatCode, int capacity, int* counts, int* secondCounts,
                        double& energyOffset, double& energySlope, double& firstTime, double& secondTime);
