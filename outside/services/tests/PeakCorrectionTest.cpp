// The peak-shift correction and the peak location of the mode, measured through the engine on the
// simulated detector with its drift on: drift moves the readings, the corrections bring them back
// within their errors of the drift-free ones, the policy decides what a scale that is off does to
// the result, and the peak-correction journal follows its switch.
#include "CalculationJournal.h"
#include "MethodMeasurementFixture.h"
#include "SystemService.h"
#include "simulator/DetectorDrift.h"
#include <fstream>
#include <sstream>

namespace {

// A result as the analysis page gets it: each element's reading and error (percent), the status.
struct Reading {
    std::map<int, std::pair<double, double>> rows;
    int status = 0;
    std::u16string text;
    // An element missing from the result reads as -1 with an error of -1. A percentage cannot be
    // negative, so a check for a value above zero also catches a missing row.
    double At(int z) const { return rows.count(z) ? rows.at(z).first : -1.0; }
    double ErrorOf(int z) const { return rows.count(z) ? rows.at(z).second : -1.0; }
};

// Holds the newest result only. The hub's callback writes it and the fixture's Read copies it out,
// both under the lock, so a copy cannot mix two results.
struct Readings {
    std::mutex lock;
    Reading last;
    // Static, so it can be handed over as a plain function; the owner pointer given at
    // subscription brings the object back.
    static void OnResult(void* owner, QelObject* e) {
        auto* self = static_cast<Readings*>(owner);
        auto* result = static_cast<QelAnalysisResult*>(e);
        QelElementList* list = nullptr;
        result->GetElementList(&list);
        // The adopting pointer takes over the reference that GetElementList handed out and drops
        // it on return, so the rows must be copied out before then.
        auto held = QelPtr<QelElementList>::Adopt(list);
        std::lock_guard g(self->lock);
        // Cleared first, or elements of the previous sample would stay in the map beside those of
        // this one. With no list the rows stay empty, and status and text are still taken.
        self->last = {};
        for (int i = 0; list && i < list->GetRowCount(); ++i)
            self->last.rows[list->GetRows()[i].atomicNumber] = {list->GetRows()[i].concentration, list->GetRows()[i].error};
        self->last.status = result->GetStatus();
        self->last.text = result->GetStatusText();
    }
};

constexpr int kCr = 24, kFe = 26, kNi = 28, kCu = 29, kZn = 30;

class PeakCorrectionTest : public MethodMeasurementTest {
protected:
    // The drift belongs to the simulator and not to the fixture, so it outlives a test. It is
    // cleared before the base sets up and again at the end, which keeps one test's drift out of
    // the next.
    void SetUp() override {
        sim::SetDetectorDrift({});
        MethodMeasurementTest::SetUp();
        hub_->Subscribe(kAnalysisResultEventId, &readings_, &Readings::OnResult, 1);
    }
    void TearDown() override {
        // The hub holds the bare address of readings_, so the subscription has to end while that
        // member still exists.
        hub_->UnsubscribeAll(&readings_);
        sim::SetDetectorDrift({});
        MethodMeasurementTest::TearDown();
    }
    // The result comes through the subscription and not from Measure, so this relies on the
    // callback having run by the time Measure returns. Comparisons between calls rest on the seed:
    // with the same sample and seed, only the drift and the mode's settings differ.
    Reading Read(const std::string& sample, int seed) {
        Measure(sample, seed);
        std::lock_guard g(readings_.lock);
        return readings_.last;
    }
    // A failed ASSERT leaves only this helper. The test is marked failed but carries on with its
    // next statement.
    void SetValue(int index, double value) {
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(index, plat::Variant::FromDouble(value))));
    }
    // Writes the type, the policy and values 2 to 4 on each call, zeros included, because the mode
    // keeps them between measurements and a case would otherwise inherit the peak or minimum time
    // of the one before.
    void Locate(int type, int policy, double peakKeV = 0.0, double maxKeV = 0.0, double minRealSeconds = 0.0) {
        ASSERT_TRUE(plat::Succeeded(mode_->SetPeakLocationSettings(type, policy)));
        SetValue(2, peakKeV);
        SetValue(3, maxKeV);
        SetValue(4, minRealSeconds);
    }
    // The gain error is a fraction of the energy: 0.012 puts a 6.40 keV line about 77 eV off. The
    // rate-shift fields keep their defaults.
    static sim::DetectorDrift GainDrift(double gainError, double offsetKeV = 0.0) {
        sim::DetectorDrift drift;
        drift.gainError = gainError;
        drift.offsetErrorKeV = offsetKeV;
        return drift;
    }
    // Each element read within twice the errors of both readings of the other.
    static void ExpectWithinErrors(const Reading& read, const Reading& reference, std::initializer_list<int> elements) {
        for (int z : elements) {
            // Stops at the first element the reference lacks, before its -1 could enter the
            // comparison below.
            ASSERT_GT(reference.At(z), 0.0) << z;
            // The tolerance is the plain sum of the two reported errors: 17.0 with error 0.2
            // against 17.3 with error 0.2 passes, 0.3 being under 0.4.
            EXPECT_NEAR(read.At(z), reference.At(z), read.ErrorOf(z) + reference.ErrorOf(z)) << "element " << z;
        }
    }
    // The largest part by which one of the elements moved.
    static double LargestMove(const Reading& read, const Reading& reference, std::initializer_list<int> elements) {
        double largest = 0.0;
        // Relative to the reference and in either direction: 17.0 falling to 16.4 counts as 0.035.
        // One element moving far enough is sufficient for the callers.
        for (int z : elements) largest = std::max(largest, std::fabs(read.At(z) / reference.At(z) - 1.0));
        return largest;
    }
    std::string Journal() {
        // Opened afresh on each call, so it sees what has been written since the last one. A file
        // that does not exist gives an empty string.
        std::ifstream in(calcjournal::JournalFile(context_->DataFolder()));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Readings readings_;
};

}  // namespace

TEST_F(PeakCorrectionTest, TheLocatedScaleBringsDriftedReadingsBackAndNoLocationKeepsThemDrifted) {
    struct Case {
        const char* sample;
        std::initializer_list<int> elements;
        sim::DetectorDrift drift;
        int type;
        double peakKeV;
    };
    // One peak cannot tell a gain error from an offset, so the case located by the 6.40 keV iron
    // line drifts in gain alone, while the cases located by several peaks have both.
    const Case cases[] = {
        {"SS 316", {kCr, kFe, kNi}, GainDrift(0.012, 0.03), PeakCorrectionSettings::kLocationMulti, 0.0},
        {"Brass C360", {kCu, kZn}, GainDrift(-0.01, -0.02), PeakCorrectionSettings::kLocationMulti, 0.0},
        {"SS 316", {kCr, kFe, kNi}, GainDrift(0.012), PeakCorrectionSettings::kLocationSpecific, 6.40},
    };
    // Ten sets of seeds, the brass's 33 among them: a scale found from a few noisy peaks once
    // showed it light elements that are not there.
    for (int first = 31; first < 41; ++first) {
        // The seed goes up before each case's readings, which is why the trace prints seed + 1.
        // The first pass uses 32, 33 and 34, the next 33, 34 and 35, so the brass runs through 33
        // to 42.
        int seed = first;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sample) + " type " + std::to_string(c.type) + " seed " + std::to_string(seed + 1));
            ++seed;
            // The previous case ends with its drift still on, and both reference readings need the
            // location off, so location and drift are reset before anything is measured.
            Locate(PeakCorrectionSettings::kLocationNone, 0);
            sim::SetDetectorDrift({});
            const Reading plain = Read(c.sample, seed);
            sim::SetDetectorDrift(c.drift);
            const Reading drifted = Read(c.sample, seed);
            EXPECT_GT(LargestMove(drifted, plain, c.elements), 0.03) << "the drift moves the readings by several %";
            Locate(c.type, PeakCorrectionSettings::kPolicySilent, c.peakKeV);
            const Reading corrected = Read(c.sample, seed);
            EXPECT_EQ(corrected.status, kResultStatusOk);
            ExpectWithinErrors(corrected, plain, c.elements);
            // The drift is still on and the peak energy still set; only the type goes back to
            // none. Equality with the drifted reading shows that the scale found a moment ago is
            // not carried into the next test.
            Locate(PeakCorrectionSettings::kLocationNone, PeakCorrectionSettings::kPolicySilent, c.peakKeV);
            const Reading again = Read(c.sample, seed);
            for (int z : c.elements) EXPECT_DOUBLE_EQ(again.At(z), drifted.At(z)) << "no location: the drifted reading";
        }
    }
}

TEST_F(PeakCorrectionTest, TheRateShiftIsCorrectedWhereValue12AsksForIt) {
    // Lines from 5 keV up move by 0.002 keV x kcps^0.8: some 60 eV on the steel's first beam.
    sim::DetectorDrift drift;
    // The 60 eV correspond to about 70 kcps: 70^0.8 is close to 30, times 0.002 keV.
    drift.shiftFactorKeV = 0.002;
    drift.shiftPower = 0.8;
    drift.shiftMinKeV = 5.0;
    const Reading plain = Read("SS 316", 41);
    sim::SetDetectorDrift(drift);
    const Reading drifted = Read("SS 316", 41);
    EXPECT_GT(LargestMove(drifted, plain, {kCr, kFe, kNi}), 0.03);
    // The mode gets the very figures the detector drifts by, so the correction can undo the shift.
    // They have no effect until value 12 selects their use, which the uncorrected cases below
    // verify.
    SetValue(8, drift.shiftFactorKeV);
    SetValue(9, drift.shiftPower);
    SetValue(11, drift.shiftMinKeV);
    struct Case {
        const char* name;
        int use;
        int locationType;
        bool corrected;
    };
    const Case cases[] = {
        {"never", PeakCorrectionSettings::kShiftNever, PeakCorrectionSettings::kLocationNone, false},
        {"always", PeakCorrectionSettings::kShiftAlways, PeakCorrectionSettings::kLocationNone, true},
        {"assigned modes, a mode that does not locate its peaks", PeakCorrectionSettings::kShiftLocatingModes,
         PeakCorrectionSettings::kLocationNone, false},
        // The peak location runs too: the rate shift taken out, the scale it finds is the true one.
        {"assigned modes, a mode that locates its peaks", PeakCorrectionSettings::kShiftLocatingModes,
         PeakCorrectionSettings::kLocationMulti, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetValue(12, c.use);
        Locate(c.locationType, PeakCorrectionSettings::kPolicySilent);
        const Reading read = Read("SS 316", 41);
        if (c.corrected) {
            ExpectWithinErrors(read, plain, {kCr, kFe, kNi});
        } else {
            // Exact equality, not agreement within errors: a correction that is off must leave the
            // numbers untouched.
            for (int z : {kCr, kFe, kNi}) EXPECT_DOUBLE_EQ(read.At(z), drifted.At(z)) << z;
        }
    }
}

TEST_F(PeakCorrectionTest, ThePolicyDecidesWhatAScaleOffByMoreThanItsToleranceDoes) {
    auto* system = static_cast<SystemService*>(system_.Get());
    // Iron Ka 19 eV off is within half the resolution (some 75 eV); 130 eV is not.
    struct Case {
        const char* name;
        double gainError;
        int policy;
        int status;
        std::u16string text;
        bool standardizedAfter;
    };
    // At iron's 6.40 keV a gain error of 0.003 gives 19 eV and 0.02 gives 128 eV. Policy 0 is
    // expected to act like the error policy, and only the Cal Check policy withdraws the
    // standardization.
    const Case cases[] = {
        {"within tolerance", 0.003, PeakCorrectionSettings::kPolicyError, kResultStatusOk, u"", true},
        {"Погрешность", 0.02, PeakCorrectionSettings::kPolicyError, kResultStatusError, u"Сдвиг пиков", true},
        {"Мин Cal check", 0.02, PeakCorrectionSettings::kPolicyCalCheck, kResultStatusOk, u"Выполните Cal Check", false},
        {"Нет Cal Check", 0.02, PeakCorrectionSettings::kPolicySilent, kResultStatusOk, u"", true},
        {"no policy chosen", 0.02, 0, kResultStatusError, u"Сдвиг пиков", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since the Cal Check case leaves it false and the cases after it
        // expect true.
        system->SetStandardized(true);
        sim::SetDetectorDrift(GainDrift(c.gainError));
        Locate(PeakCorrectionSettings::kLocationMulti, c.policy);
        const Reading read = Read("SS 316", 43);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(plat::ToUtf8(read.text), plat::ToUtf8(c.text));
        EXPECT_GT(read.At(kFe), 60.0) << "the corrected reading is reported";
        EXPECT_EQ(system->IsStandardized(), c.standardizedAfter);
    }
}

TEST_F(PeakCorrectionTest, ASpecificPeakThatCannotBeFoundKeepsTheScaleAndTheResultSaysSo) {
    sim::SetDetectorDrift(GainDrift(0.012));
    // Taken before any location is set up, as the reference for a scale left alone.
    const Reading drifted = Read("SS 316", 45);
    struct Case {
        const char* name;
        double peakKeV;
        double minRealSeconds;
        int status;
        std::u16string text;
    };
    // The first three cases ask for a peak that cannot be found and get an error status along with
    // their readings. In the last the peak exists, but 1000 s is more than the test lasts, so the
    // location is skipped without complaint.
    const Case cases[] = {
        {"outside the spectrum", 55.0, 0.0, kResultStatusError, u"Пик не найден"},
        {"below the spectrum", -1.0, 0.0, kResultStatusError, u"Пик не найден"},
        {"where the spectrum has no peak", 12.0, 0.0, kResultStatusError, u"Пик не найден"},
        {"a test shorter than the minimum real time", 6.40, 1000.0, kResultStatusOk, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Locate(PeakCorrectionSettings::kLocationSpecific, PeakCorrectionSettings::kPolicyError, c.peakKeV, 0.0,
               c.minRealSeconds);
        const Reading read = Read("SS 316", 45);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(plat::ToUtf8(read.text), plat::ToUtf8(c.text));
        for (int z : {kCr, kFe, kNi}) EXPECT_DOUBLE_EQ(read.At(z), drifted.At(z)) << "the scale is kept";
    }
}

TEST_F(PeakCorrectionTest, EachCorrectionIsJournalledUnlessThePeakJournalIsSwitchedOff) {
    ASSERT_EQ(system_->SetSystemValue(calcjournal::kCalculationJournalValue, 1), plat::S_OK);
    // Gain error and rate shift are both on, so that each of the two corrections has something to
    // journal.
    sim::DetectorDrift drift = GainDrift(0.01);
    drift.shiftFactorKeV = 0.002;
    drift.shiftPower = 0.8;
    drift.shiftMinKeV = 5.0;
    sim::SetDetectorDrift(drift);
    SetValue(8, drift.shiftFactorKeV);
    SetValue(9, drift.shiftPower);
    SetValue(11, drift.shiftMinKeV);
    SetValue(12, PeakCorrectionSettings::kShiftAlways);
    Locate(PeakCorrectionSettings::kLocationMulti, PeakCorrectionSettings::kPolicySilent);
    Read("SS 316", 47);
    const std::string journal = Journal();
    for (const char* line : {"  B1 peak shift ", "  B1 energy scale: lines at ", "  B2 energy scale: lines at "})
        EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
    // From here on the tests are still journalled, but without their peak-correction lines.
    ASSERT_EQ(system_->SetSystemValue(1005, 1), plat::S_OK);
    Read("SS 316", 48);
    // The length of the first copy marks where the second test's text begins, which holds as long
    // as the journal is only appended to.
    const std::string later = Journal().substr(journal.size());
    // Guards the two checks below, which would also pass on an empty text.
    EXPECT_NE(later.find(" mode 5 B1 "), std::string::npos) << "the test is journalled";
    EXPECT_EQ(later.find("peak shift"), std::string::npos) << later;
    EXPECT_EQ(later.find("energy scale"), std::string::npos) << later;
}
