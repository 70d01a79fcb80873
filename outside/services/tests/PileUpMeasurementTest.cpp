// The detector's pile-up and the mode's pile-up correction (values 5, 6 and 7 of the mode, as
// the corrections tab writes them), measured through the engine on high-rate alloys.
#include "MethodMeasurementFixture.h"
#include <cmath>
#include <vector>

namespace {

// The simulated detector's resolving interval.
constexpr const char16_t* kDetectorNs = u"500";
constexpr float kDetectorSeconds = 500e-9f;

struct Reading {
    std::map<int, double> value, error;
    std::map<int, bool> below;
};

class PileUpMeasurementTest : public MethodMeasurementTest {
protected:
    void SetPileUp(int kind, float intervalSeconds, float minimumPercent) {
        plat::Variant v;
        v.vt = plat::VT_INT;
        v.intVal = kind;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(5, v)));
        v.vt = plat::VT_R4;
        v.fltVal = intervalSeconds;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(6, v)));
        v.fltVal = minimumPercent;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(7, v)));
    }
    Reading Read(const std::string& sample, int seed) {
        Reading r;
        r.value = Measure(sample, seed);
        std::lock_guard g(results_.lock);
        r.error = results_.error;
        r.below = results_.belowLimit;
        return r;
    }
};

// The two readings agree within their combined 2-sigma errors.
double Apart(const Reading& a, const Reading& b, int z) {
    return std::fabs(a.value.at(z) - b.value.at(z)) / std::hypot(a.error.at(z), b.error.at(z));
}

}  // namespace

TEST_F(PileUpMeasurementTest, PileUpFakesElementsUntilTheModesCorrectionTakesItOffAndNoneGivesItBack) {
    struct Case {
        const char* sample;
        int main;
        std::vector<int> fakes;   // sum peaks under their lines
        std::vector<int> majors;
    } const cases[] = {
        // Cr+Fe and Fe+Fe pairs at 11.8 and 12.8 keV under Br.
        {"SS 316", 26, {35}, {24, 26, 28, 42}},
        // Cu+Cu, Cu+Zn and Zn+Zn pairs at 16.1 to 17.3 keV under Nb and Mo.
        {"Brass C360", 29, {41, 42}, {29, 30, 82}},
        // A composition the method was not tuned to: Cr+Ni and Ni+Ni under Br and Zr.
        {"Inconel 625", 28, {35, 40}, {24, 26, 28, 41, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        Simulation(u"PileUpNs", u"0");
        SetPileUp(0, 0.0f, 0.0f);
        const Reading clean = Read(c.sample, 5);
        Simulation(u"PileUpNs", kDetectorNs);
        const Reading piled = Read(c.sample, 5);
        for (int z : c.fakes) {
            ASSERT_TRUE(clean.below.at(z)) << z;
            EXPECT_FALSE(piled.below.at(z)) << z << " reads " << piled.value.at(z);
        }
        EXPECT_GT(Apart(piled, clean, c.main), 1.0) << piled.value.at(c.main) << " vs " << clean.value.at(c.main);

        struct Correction {
            const char* name;
            int kind;
            float interval;
        } const corrections[] = {
            {"Оригинал at the detector's interval", 1, kDetectorSeconds},
            {"Соотв. Пика with value 6 twice the detector's", 2, 2 * kDetectorSeconds},
        };
        for (const Correction& k : corrections) {
            SCOPED_TRACE(k.name);
            SetPileUp(k.kind, k.interval, 0.0f);
            const Reading corrected = Read(c.sample, 5);
            for (int z : c.fakes) EXPECT_TRUE(corrected.below.at(z)) << z << " reads " << corrected.value.at(z);
            for (int z : c.majors)
                EXPECT_LE(Apart(corrected, clean, z), 1.0) << z << ": " << corrected.value.at(z) << " vs " << clean.value.at(z);
        }
        // "Нет" with the interval and minimum left as they were: the uncorrected reading.
        SetPileUp(0, 2 * kDetectorSeconds, 0.0f);
        EXPECT_EQ(Read(c.sample, 5).value, piled.value);
    }
}

TEST_F(PileUpMeasurementTest, AMinimumAboveTheSamplesPileUpTurnsTheCorrectionOff) {
    Simulation(u"PileUpNs", kDetectorNs);
    const Reading piled = Read("SS 316", 9);
    SetPileUp(1, kDetectorSeconds, 0.0f);
    const Reading corrected = Read("SS 316", 9);
    ASSERT_NE(corrected.value, piled.value);
    // The steel's pile-up is 2 to 4 % of its counts on either beam.
    struct Case {
        float minimumPercent;
        const Reading& expected;
    } const cases[] = {{10.0f, piled}, {1.0f, corrected}, {0.0f, corrected}};
    for (const Case& c : cases) {
        SetPileUp(1, kDetectorSeconds, c.minimumPercent);
        EXPECT_EQ(Read("SS 316", 9).value, c.expected.value) << c.minimumPercent;
    }
}
