// A fingerprint is the count rate in each region of the region table: one value a region, its
// line's window on the spectrum's energy scale, refused for a record of another region count.
#include "calc/CalRegionsTableLibrary.h"
#include "calc/FingerprintMatch.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Channel i holds i counts: a window's sum is the sum of its channel numbers.
CalcSpectrum Ramp(int channels, double offsetKeV, double gainKeV, double liveSeconds) {
    CalcSpectrum s;
    for (int i = 0; i < channels; ++i) s.counts.push_back(i);
    s.offsetKeV = offsetKeV;
    s.gainKeV = gainKeV;
    s.liveTimeSeconds = liveSeconds;
    return s;
}

double ChannelSum(int first, int last) { return (first + last) * (last - first + 1) / 2.0; }

} // namespace

TEST(FingerprintRegions, EachRegionGivesTheRateInItsLineWindow) {
    static_assert(CCalRegionsTableLibrary::kShippedHalfWidthKeV == 0.15);
    // 0.01 keV a channel from 0: a line at 6.405 keV covers channels 626..655, one at 8.055 keV
    // 791..820; a line at the spectrum's end keeps the channels it has.
    const CRegionTable table({{"26Ka", "Fe", 6.405}, {"29Ka", "Cu", 8.055}, {"50Ka", "Sn", 20.405}});
    const CalcSpectrum spectrum = Ramp(2048, 0.0, 0.01, 4.0);
    CFingerprint record(3);
    ASSERT_TRUE(CFingerprintMatch::CreateFingerprints(spectrum, table, record));
    ASSERT_EQ(record.GetRegionValues().size(), 3u);
    EXPECT_NEAR(record.GetRegionValues()[0], ChannelSum(626, 655) / 4.0, 1e-9);
    EXPECT_NEAR(record.GetRegionValues()[1], ChannelSum(791, 820) / 4.0, 1e-9);
    EXPECT_NEAR(record.GetRegionValues()[2], ChannelSum(2026, 2047) / 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(record.GetLiveTime(), 4.0);

    // The energy offset moves the windows: 0.5 keV is 50 channels.
    CFingerprint shifted(3);
    ASSERT_TRUE(CFingerprintMatch::CreateFingerprints(Ramp(2048, 0.5, 0.01, 4.0), table, shifted));
    EXPECT_NEAR(shifted.GetRegionValues()[0], ChannelSum(576, 605) / 4.0, 1e-9);
}

TEST(FingerprintRegions, ARecordOfAnotherRegionCountOrAnUnusableSpectrumIsRefused) {
    const CRegionTable table({{"26Ka", "Fe", 6.40}, {"29Ka", "Cu", 8.05}});
    struct Case {
        const char* what;
        int regionCount;
        CalcSpectrum spectrum;
        CRegionTable regions;
    };
    const Case cases[] = {
        {"64 equal windows", 64, Ramp(2048, 0, 0.01, 1), table},
        {"one region short", 1, Ramp(2048, 0, 0.01, 1), table},
        {"no energy scale", 2, Ramp(2048, 0, 0.0, 1), table},
        {"no live time", 2, Ramp(2048, 0, 0.01, 0), table},
        {"no regions", 0, Ramp(2048, 0, 0.01, 1), CRegionTable()},
    };
    for (const Case& c : cases) {
        CFingerprint record(c.regionCount);
        record.SetLiveTime(7.0);
        EXPECT_FALSE(CFingerprintMatch::CreateFingerprints(c.spectrum, c.regions, record)) << c.what;
        EXPECT_EQ(record.GetRegionCount(), c.regionCount) << c.what;
        EXPECT_DOUBLE_EQ(record.GetLiveTime(), 7.0) << c.what;
    }
}

// Two spectra that differ only in one element's line are told apart by that line's region alone.
TEST(FingerprintRegions, AnotherSampleMatchesWorseThanTheSameOne) {
    const CRegionTable table({{"26Ka", "Fe", 6.405}, {"42Ka", "Mo", 17.485}});
    CalcSpectrum with = Ramp(2048, 0, 0.01, 10.0), without = with;
    for (int c = 1734; c <= 1763; ++c) without.counts[static_cast<std::size_t>(c)] *= 0.5;
    CFingerprint a(2), b(2), c(2);
    ASSERT_TRUE(CFingerprintMatch::CreateFingerprints(with, table, a));
    ASSERT_TRUE(CFingerprintMatch::CreateFingerprints(with, table, b));
    ASSERT_TRUE(CFingerprintMatch::CreateFingerprints(without, table, c));
    EXPECT_DOUBLE_EQ(CFingerprintMatch::MatchValue(a, b, 2.0), 0.0);
    EXPECT_GT(CFingerprintMatch::MatchValue(a, c, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(a.GetRegionValues()[0], c.GetRegionValues()[0]);
}
