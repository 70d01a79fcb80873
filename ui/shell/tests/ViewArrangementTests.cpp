// The analysis page's view arrangement over every combination of the four toggles.
#include "shell/ViewArrangement.h"
#include <gtest/gtest.h>

namespace {

TEST(ViewArrangementTest, EveryToggleCombinationGivesItsViews) {
    struct Case {
        ViewToggles in;
        ViewToggles out;
        bool split, results, spectrum, table, camera;
    };
    // D P E C                         after
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 1, 0, 0}, 1, 1, 1, 0, 0},  // nothing checked: Data and Spectrum come back
        {{1, 0, 0, 0}, {1, 0, 0, 0}, 0, 1, 0, 0, 0},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, 0, 0, 1, 0, 0},
        {{0, 0, 1, 0}, {0, 0, 1, 0}, 0, 0, 0, 1, 0},
        {{0, 0, 0, 1}, {0, 0, 0, 1}, 0, 0, 0, 0, 1},
        {{1, 1, 0, 0}, {1, 1, 0, 0}, 1, 1, 1, 0, 0},
        {{1, 0, 1, 0}, {1, 0, 1, 0}, 0, 1, 0, 0, 0},
        {{1, 0, 0, 1}, {1, 0, 0, 1}, 1, 1, 0, 0, 1},  // results beside the camera
        {{0, 1, 1, 0}, {0, 1, 1, 0}, 1, 0, 1, 1, 0},  // periodic table beside the spectrum
        {{0, 1, 0, 1}, {0, 1, 0, 0}, 0, 0, 1, 0, 0},  // the spectrum wins over the camera
        {{0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, 0, 0, 1},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, 1, 1, 1, 0, 0},
        {{1, 1, 0, 1}, {1, 1, 0, 0}, 1, 1, 1, 0, 0},
        {{1, 0, 1, 1}, {1, 0, 1, 1}, 1, 1, 0, 0, 1},
        {{0, 1, 1, 1}, {0, 1, 1, 0}, 1, 0, 1, 1, 0},
        {{1, 1, 1, 1}, {1, 1, 1, 0}, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const ViewArrangement a = ArrangeViews(c.in);
        const std::string at = std::to_string(c.in.data) + std::to_string(c.in.spectrum) +
                               std::to_string(c.in.elements) + std::to_string(c.in.camera);
        EXPECT_EQ(a.toggles, c.out) << at;
        EXPECT_EQ(a.split, c.split) << at;
        EXPECT_EQ(a.results, c.results) << at;
        EXPECT_EQ(a.spectrum, c.spectrum) << at;
        EXPECT_EQ(a.periodicTable, c.table) << at;
        EXPECT_EQ(a.camera, c.camera) << at;
    }
}

} // namespace
