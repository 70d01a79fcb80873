// What the empirical calibration page does with a status event while it measures a standard,
// apart from the page: the page applies the reaction on its window thread.
#pragma once
#include <cstdint>

namespace empcal {

inline constexpr int kAcquireCaption = 820;  // "Получить"
inline constexpr int kStopCaption = 260;     // "Остан-ка"

struct AcquisitionReaction {
    bool handled = false;      // false: the event changes nothing on the page
    bool acquiring = false;    // the flag after the event
    int progress = -1;         // the bar's new value, -1 unchanged
    bool checkInconsistent = false;  // ask the engine module whether the spectrum did not fit
    bool saveShots = false;    // save the shot library and reload the model
    bool finish = false;       // stop the calibration, restore the camera, mark the curve dirty
    int caption = 0;           // the acquire button's string id, 0 unchanged
};

// Only events of kind 1 that arrive while this page's own acquisition runs count; the
// stopped bit wins over the complete bit.
AcquisitionReaction ReactToStatus(int kind, std::uint32_t status, int progress, bool acquiring);

}  // namespace empcal
