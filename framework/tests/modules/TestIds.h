// IDs of the test fixture modules' classes.
#pragma once

inline constexpr const char16_t* kPinnedClassId = u"{2C0B7F3E-1A44-4F0D-9E51-6B3A2D9C8E01}";
inline constexpr const char16_t* kTestServiceId = u"{8E4D1C2B-7A3F-4B6E-A1D0-5C9F3E2B7A11}";
// Asked by the test service while it loads, to show that a create from a loading module does not
// wait for its own load.
inline constexpr const char16_t* kUnknownDuringLoadId = u"{00000000-0000-0000-0000-00000000D00D}";
