// The transfer tool's own string table and its fixed message texts.
#pragma once
#include <string>

namespace app {

inline constexpr int kStringSocketsFailed = 103;
inline constexpr int kStringConnected = 104;
inline constexpr int kStringNotConnected = 105;

// The text of a string-table id of the tool; empty for an id it does not hold.
std::u16string LoadTransferToolString(int id);

inline constexpr const char16_t* kAlreadyRunning =
    u"The Hostdesk is already running. Please stop it before restarting.";
inline constexpr const char16_t* kRemoteApiMissing =
    u"Microsoft Activesync is missing and required for the SARTO Hostdesk. Please download it, install it and "
    u"then retry.";
// The end of the version text: a postal address and the web address.
inline constexpr const char16_t* kContactLines =
    u"\nQuelva Systems, Service Department\nP.O. Box 100, Instrument Park\n\nwww.quelva-systems.example";

} // namespace app
