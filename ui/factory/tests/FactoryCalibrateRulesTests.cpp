// The factory calibration page's rules: acquisition progress, iteration counts, status lines,
// the state buttons and the reaction to calibration status events.
#include "factory/FactoryCalibrateRules.h"
#include "pages/PageContext.h"
#include "platform/gui/StringTable.h"
#include <gtest/gtest.h>

namespace {

// Pins the calibration page's pure decision functions with tables of inputs and expected results,
// with no page or instrument running. The progress, iteration and event tests need plain numbers
// only, while the status line and button tests first call this helper, because their captions come
// from the string table. The returned context points at the table's single instance, so copies of
// it stay usable after the helper returns. A failed load is recorded as a test failure but does
// not stop the test that called it.
PageContext Strings() {
    EXPECT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    PageContext context;
    context.strings = &plat::gui::StringTable::Instance();
    return context;
}

TEST(FactoryCalibrateRules, ProgressGivesEachStepHundredUnitsAndEachRepeatItsShare) {
    struct Case {
        int step, repeat, repeats, percent, expected;
    };
    // A repeat's share is cut to a whole number before it is multiplied: with three repeats each
    // is worth 33, so the last one ends at 2*33 + 33 = 99, not 100. The final row adds up as 100 +
    // 2*33 + 16 = 182.
    const Case cases[] = {
        {0, 0, 0, 50, 50},    // no repeats counts as one
        {0, 0, 1, 0, 0},   {0, 0, 1, 100, 100}, {1, 0, 1, 40, 140},  {2, 0, 1, 100, 300},
        {0, 0, 3, 0, 0},   {0, 0, 3, 50, 16},   {0, 1, 3, 0, 33},    {0, 2, 3, 100, 99},
        {1, 2, 3, 50, 182},  // second step, third repeat, half way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " repeat " << c.repeat << "/" << c.repeats);
        EXPECT_EQ(faccal::AcquireProgress(c.step, c.repeat, c.repeats, c.percent), c.expected);
    }
}

TEST(FactoryCalibrateRules, DefIterationsDependOnTheModeAndNumbersAreTakenAsGiven) {
    // Entry 0 is Def: 5 iterations for modes 1 and 5, 2 for the other modes listed.
    const std::pair<int, int> def[] = {{1, 5}, {5, 5}, {7, 2}, {11, 2}, {14, 2}, {26, 2}, {28, 2}};
    for (auto [mode, expected] : def) EXPECT_EQ(faccal::IterationCount(0, mode), expected) << "mode " << mode;
    // Modes 26 and 1 have different defaults (2 and 5), so equal results for both show that an
    // explicit entry overrides the mode.
    for (int entry = 1; entry <= 7; ++entry) {
        EXPECT_EQ(faccal::IterationCount(entry, 26), entry);
        EXPECT_EQ(faccal::IterationCount(entry, 1), entry);
    }
    EXPECT_EQ(faccal::IterationCount(-1, 5), 5) << "no selection reads as Def";
}

TEST(FactoryCalibrateRules, StatusLineNamesTheBeamAndTheRepeat) {
    const PageContext context = Strings();
    struct Case {
        int step, queue, repeat, repeats;
        const char16_t* expected;
    };
    // Step and repeat count from zero but are shown from one. The repeat wording appears only from
    // two repeats up; 0 and 1 both give the short beam line.
    const Case cases[] = {
        {0, 1, 0, 1, u" Тестируемый луч 1 из 1"},
        {1, 2, 0, 0, u" Тестируемый луч 2 из 2"},
        {0, 1, 0, 3, u" Повтор теста 1/3 Луч 1 of 1"},
        {0, 2, 2, 3, u" Повтор теста 3/3 Луч 1 of 2"},
        {1, 2, 1, 2, u" Повтор теста 2/2 Луч 2 of 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(faccal::AcquireStatusLine(context, c.step, c.queue, c.repeat, c.repeats), c.expected);
    // The summary takes the beam numbers themselves, not zero-based indices, and uses the singular
    // for a single beam.
    EXPECT_EQ(faccal::BeamSummary({1}), u"Testing 1 Beam (B1)");
    EXPECT_EQ(faccal::BeamSummary({1, 2, 3}), u"Testing 3 Beams (B1 B2 B3)");
}

TEST(FactoryCalibrateRules, ButtonsTakeTheirCaptionAndColoursFromTheState) {
    const PageContext context = Strings();
    struct Case {
        faccal::ButtonLook look;
        const char16_t* caption;
        plat::gui::COLORREF normalFace, activeFace;
    };
    // The last flag of the acquire look chooses between the one-beam and all-beams captions only
    // while idle; during a run both buttons turn into the same stop button.
    const Case cases[] = {
        {faccal::SetFactorsLook(context, false), u"Задать факторы", 0x83453B, 0xE6D4D2},
        {faccal::SetFactorsLook(context, true), u"Остан-ка Задать факторы", 0x0119DC, 0x858FDB},
        {faccal::AcquireLook(context, false, false), u"Анализ одним лучом", 0x439343, 0xAACAAA},
        {faccal::AcquireLook(context, false, true), u"Замер всеми лучами", 0x439343, 0xAACAAA},
        {faccal::AcquireLook(context, true, false), u"Остановить тест", 0x0119DC, 0x858FDB},
        {faccal::AcquireLook(context, true, true), u"Остановить тест", 0x0119DC, 0x858FDB},
        {faccal::RecoveryLook(context), u"Режим восстановления", 0x83453B, 0xE6D4D2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.caption).toStdString());
        EXPECT_EQ(c.look.caption, c.caption);
        // Index 1 of each colour set is the face, the only entry compared here.
        EXPECT_EQ(c.look.normal[1], c.normalFace);
        EXPECT_EQ(c.look.active[1], c.activeFace);
    }
}

TEST(FactoryCalibrateRules, StatusEventsOfKindOneDriveTheAcquisition) {
    using faccal::kAcquisitionCompleteBit;
    using faccal::kAcquisitionStoppedBit;
    struct Case {
        int kind;
        unsigned word;
        bool acquiring, progress, stopped, completed;
    };
    // Stop and completion are reported only for kind 1 while acquiring. A completion bit then also
    // suppresses the progress update, even when the stop bit overrides the completion itself; with
    // no acquisition running, the same bit leaves progress on.
    const Case cases[] = {
        {1, 0, true, true, false, false},
        {1, kAcquisitionCompleteBit, true, false, false, true},
        {1, kAcquisitionStoppedBit, true, true, true, false},
        // Stopped wins over complete.
        {1, kAcquisitionStoppedBit | kAcquisitionCompleteBit, true, false, true, false},
        {1, kAcquisitionCompleteBit, false, true, false, false},
        {0, kAcquisitionCompleteBit, true, false, false, false},
        {2, kAcquisitionStoppedBit, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " word " << c.word << " acquiring " << c.acquiring);
        const faccal::StatusReaction r = faccal::ReactToStatus(c.kind, c.word, c.acquiring);
        EXPECT_EQ(r.showProgress, c.progress);
        EXPECT_EQ(r.stopped, c.stopped);
        EXPECT_EQ(r.completed, c.completed);
    }
}

}  // namespace
