// What every test program gets from its main: a scratch folder per test case and the reset of the
// measuring system's stand-in, so the cases of one process see nothing of each other.
#pragma once
#include <filesystem>
#include <string>

namespace scratch {

// The running case's own folder, empty when the case starts; in a suite's own set-up the suite's
// folder, elsewhere the program's. QUELVA_TEST_TMP names it.
std::filesystem::path CaseFolder();

// Counts the cases this process has started (0 before the first), so a helper can do its work
// once per case, a repeated case included.
int CaseNumber();

// The data, settings and registry folders of the stand-in, named in the environment that the
// stand-in and the registry read, and emptied. One path for every case of a process (the folder
// readers keep what they first read for the process's life); a test program names them there from
// the start unless its environment names others.
std::filesystem::path UseStandInFolders();

// Every living service of the stand-in rebuilt as a fresh installation has it, over the folders
// the environment names now. True when nothing was living; false with the reason when the reset
// failed. Nothing of the previous case may still run (no measurement, page or handler).
bool ResetStandIn(std::string* problem = nullptr);

// A measurement a test left going stopped and its thread joined, as the host's shut-down does;
// true when one was going. Every test program's main calls it before it returns.
bool EndStandInRuns();

// The stand-in's clock moved this many seconds from the computer's (0: the computer's again, as
// each reset leaves it). False when the service module is not loaded.
bool MoveStandInClock(long long seconds);

// The stand-in's simulated detector drifts from now on (all 0: none, as each reset leaves it): its
// gain error as a part of the reported gain, its offset error, and a rate shift of factor x (input
// kcps)^power keV from the minimum energy up. False when the module is not loaded or refuses it.
bool SetStandInDetectorDrift(double gainError, double offsetErrorKeV, double shiftFactorKeV = 0.0,
                             double shiftPower = 1.0, double shiftMinKeV = 0.0);

} // namespace scratch
