// The acquisition's reaction to status events.
#include "calibration/EmpiricalAcquisition.h"
#include "interfaces/QelMessages.h"

namespace empcal {

AcquisitionReaction ReactToStatus(int kind, std::uint32_t status, int progress, bool acquiring) {
    AcquisitionReaction r;
    // Another run's events (a test, a factory calibration) must not stop, restore or write
    // anything of this page.
    if (kind != 1 || !acquiring) return r;
    r.handled = true;
    r.acquiring = true;
    r.caption = kStopCaption;
    if (status & kSystemStatusCalibrationStopped) {
        r.acquiring = false;
        r.checkInconsistent = true;
        r.progress = 0;
    } else if (status & kSystemStatusCalibrationComplete) {
        r.acquiring = false;
        r.saveShots = true;
        r.progress = 0;
    } else {
        r.progress = progress;
    }
    if (!r.acquiring) {
        r.finish = true;
        r.caption = kAcquireCaption;
    }
    return r;
}

}  // namespace empcal
