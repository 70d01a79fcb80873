// The measuring system's stand-in as a fresh installation has it: every UI test starts from here.
#pragma once
#include <filesystem>
#include <string>

namespace uitest {

// The stand-in's data, settings and registry folders emptied, with this mode file (none: the
// shipped modes), every living service of the stand-in rebuilt over them, the
// process-wide state of the pages reset (the data page's first show, the result-group editor's last
// choice, the login, the UI module's serial check and test numbers), the application and the string table loaded. The stand-in's folder (the
// same for every case of a process, as the folder readers keep it; the case's own output goes to
// scratch::CaseFolder()). Fails the running test when the stand-in cannot be reset.
std::filesystem::path FreshStandIn(const std::string& modes = {});

// FreshStandIn at the first call of each case and nothing at the later ones, for helpers that reach
// the stand-in from anywhere in a test.
void FreshStandInForThisCase(const std::string& modes = {});

} // namespace uitest
