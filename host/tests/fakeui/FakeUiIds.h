// IDs and switches of the tests' UI module, shared by the module and the tests.
#pragma once

// The ID the module registers its UI component under (no UI module of the system uses it).
inline constexpr const char16_t* kFakeUiId = u"{0F5C2B8E-3D41-4A7E-9C11-6B2D8E4F7A90}";
// The ID text the component gives itself; the host overwrites it with the ID it asked for.
inline constexpr const char16_t* kFakeUiOwnId = u"{11111111-2222-4333-8444-555555555555}";
inline constexpr const char* kFakeUiFile = "HostTestUI.ui";

// Exported by the module: how the next components behave.
extern "C" {
using FakeUiConfigureFunction = void (*)(int runsToCompletion, int neverStarts);
}
inline constexpr const char* kFakeUiConfigureExport = "HostTestUiConfigure";

// The property of the component's window that holds the platform setting it read while it was made.
inline constexpr const char* kEmbeddedPlatformProperty = "embeddedPlatform";
