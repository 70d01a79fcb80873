// The rules of the factory calibration page that follow from its state alone: the acquisition
// progress, the iteration count, the status lines and the looks of its three state buttons.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <string>
#include <vector>

struct PageContext;

namespace faccal {

// Position of the acquisition bar: each queued step fills 100 units, each repeat its share.
int AcquireProgress(int stepIndex, int repeatIndex, int repeatCount, int percent);
// Iterations of the factor calculation for the entry of the "# of iterations" combo (0 "Def").
int IterationCount(int selection, int mode);
// The line shown when an acquisition starts: string 580 for a single repeat, else 792.
std::u16string AcquireStatusLine(const PageContext& context, int stepIndex, int queueLength, int repeatIndex,
                                 int repeatCount);
// "Testing 2 Beams (B1 B2)".
std::u16string BeamSummary(const std::vector<int>& beamNumbers);

struct ButtonLook {
    std::u16string caption;
    plat::gui::COLORREF normal[3];
    plat::gui::COLORREF active[3];
};
// The set-factors button, calculating or not.
ButtonLook SetFactorsLook(const PageContext& context, bool calculating);
// The one-beam (allBeams false) or all-beams button, acquiring or not.
ButtonLook AcquireLook(const PageContext& context, bool acquiring, bool allBeams);
// The recovery button, always.
ButtonLook RecoveryLook(const PageContext& context);

// What a calibration status event (kind 1) does to an acquisition.
struct StatusReaction {
    bool showProgress = false;  // SetAcquireProgress with the event's percent
    bool stopped = false;       // stop acquiring; ask about the consistency check when it failed
    bool completed = false;     // save the shot, then the next repeat or step
};
StatusReaction ReactToStatus(int kind, unsigned statusWord, bool acquiring);
inline constexpr unsigned kAcquisitionStoppedBit = 0x800000;
inline constexpr unsigned kAcquisitionCompleteBit = 0x1000000;

}  // namespace faccal
