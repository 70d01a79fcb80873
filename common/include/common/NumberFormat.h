// Small numeric helpers of the pages and charts: printf formats with just enough decimals,
// numbered setting keys, exposure dose and the nearest point of a sorted curve.
#pragma once
#include <string>
#include <string_view>

// "%.0lf" to "%.6lf": the fewest decimals that show the value to 1e-6 (none above one million).
std::u16string ChooseDecimalFormat(double value);
// "%2.0f" to "%2.4f": the same for a float to 1e-4 (none above 10,000).
std::u16string ChooseShortDecimalFormat(float value);

// The format filled with a alone when b is negative, else with a and b ("Data%d_Sub%d").
// Only integer conversions are filled; a conversion with no number left prints nothing, and
// any other conversion is copied as it stands, so no argument is ever read that was not given.
std::u16string FormatIndexed(std::u16string_view format, int a, int b = -1);
void FormatIndexed(std::u16string& out, std::u16string_view format, int a, int b = -1);

// 15 dose units per hour of exposure, in single precision.
float ExposureTimeToDose(float seconds);

// The index in start..end whose value is nearest to x, for values that rise or fall over that
// range (ties go to the lower index).
int FindNearestIndex(const double* values, double x, int start, int end);
