// The acquisition's reaction to the status events of its own and of other runs.
#include "calibration/EmpiricalAcquisition.h"
#include "interfaces/QelMessages.h"
#include <gtest/gtest.h>

using namespace empcal;

// Puts a table of status events through ReactToStatus and compares the returned reaction field by
// field. The same kind of status is tried on a page that is acquiring and on an idle one, which
// must ignore it. A stop asks for the inconsistency check and saves no shots, a completion saves
// them without that check, and both finish the run.
TEST(EmpiricalAcquisition, StatusEventsEndOnlyThisPagesOwnAcquisition) {
    constexpr std::uint32_t kStop = kSystemStatusCalibrationStopped, kDone = kSystemStatusCalibrationComplete;
    struct Case {
        const char* what;
        int kind;
        std::uint32_t status;
        // State before the event: 0x1040 is progress when this is true and is ignored when it is
        // false.
        bool acquiring;
        // handled, acquiring after, progress, inconsistency check, shots saved, finished, caption
        bool handled, after;
        int progress;
        bool check, save, finish;
        int caption;
    } cases[] = {
        {"progress while acquiring", 1, 0x1040, true, true, true, 37, false, false, false, kStopCaption},
        {"stopped", 1, kStop | 0x1000, true, true, false, 0, true, false, true, kAcquireCaption},
        {"complete", 1, kDone | 0x1000, true, true, false, 0, false, true, true, kAcquireCaption},
        {"stopped wins over complete", 1, kStop | kDone, true, true, false, 0, true, false, true, kAcquireCaption},
        {"another kind", 2, kDone, true, false, false, -1, false, false, false, 0},
        {"idle: another run's progress", 1, 0x1040, false, false, false, -1, false, false, false, 0},
        {"idle: another run's end", 1, kDone, false, false, false, -1, false, false, false, 0},
        {"idle: a late stop", 1, kStop, false, false, false, -1, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The figure 37 comes back only for progress during a run; an ending gives 0 and an
        // ignored event -1.
        const AcquisitionReaction r = ReactToStatus(c.kind, c.status, 37, c.acquiring);
        EXPECT_EQ(r.handled, c.handled);
        EXPECT_EQ(r.acquiring, c.after);
        EXPECT_EQ(r.progress, c.progress);
        EXPECT_EQ(r.checkInconsistent, c.check);
        EXPECT_EQ(r.saveShots, c.save);
        EXPECT_EQ(r.finish, c.finish);
        EXPECT_EQ(r.caption, c.caption);
    }
}
