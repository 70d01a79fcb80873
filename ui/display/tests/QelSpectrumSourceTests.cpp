// The measuring system's spectrum object as the views read it: one reference held while kept.
#include "display/QelSpectrumSource.h"
#include <gtest/gtest.h>

namespace {

// Stands in for the measuring system's spectrum object and checks the wrapper the views read it
// through. Wrap takes one reference on the raw object and returns a shared pointer; copies of that
// pointer share the one reference, which goes back when the last copy is gone. The fake makes this
// visible with a plain counter and answers the getters with fixed values for the test to compare.
class FakeSpectrum : public QelSpectrumData {
public:
    // Starts at 1 for the test's own hold on the object.
    int refs = 1;
    std::uint32_t counts[3] = {4, 5, 6};
    plat::HRESULT QueryInterface(const plat::IID&, void**) override { return plat::E_NOINTERFACE; }
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(++refs); }
    // Only counts: the object is a local of the test, so it must not delete itself.
    plat::ULONG Release() override { return static_cast<plat::ULONG>(--refs); }
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return kQelSpectrumDataId; }
    plat::HRESULT Initialize(std::intptr_t) override { return 0; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR*) override { return plat::E_NOTIMPL; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return 0; }
    // Allocates a new string on each call, which by the BSTR convention the caller has to free.
    plat::HRESULT GetName(plat::BSTR* out) override {
        *out = plat::SysAllocString(u"Test 5");
        return 0;
    }
    std::u16string GetLabel() override { return u"Brass"; }
    int GetBeamNumber() override { return 2; }
    int GetBeamIndex() override { return 1; }
    int GetLastBeamIndex() override { return 1; }
    std::uint16_t GetChannelCount() override { return 3; }
    double GetEnergyOffset() override { return -0.01; }
    double GetEnergyGain() override { return 0.02; }
    double GetLiveTime() override { return 8.0; }
    double GetRealTime() override { return 10.0; }
    // Points into the object itself, so the counts can be read only while it lives.
    const std::uint32_t* GetCounts() override { return counts; }
    plat::SYSTEMTIME GetAcquisitionTime() override { return {}; }
    plat::HRESULT SetCounts(const std::uint32_t*, int, double, double) override { return 0; }
    void SetTimes(double, double, const plat::SYSTEMTIME&) override {}
    void SetNames(const char16_t*, const char16_t*) override {}
    void SetBeam(int, int) override {}
};

TEST(QelSpectrumSource, ReadsTheObjectAndHoldsOneReference) {
    FakeSpectrum spectrum;
    EXPECT_EQ(CQelSpectrumSource::Wrap(nullptr), nullptr);
    {
        SpectrumDataPtr source = CQelSpectrumSource::Wrap(&spectrum);
        SpectrumDataPtr copy = source;
        // 1 held by the test plus 1 by the wrapper; a reference per copy would make it 3.
        EXPECT_EQ(spectrum.refs, 2);
        EXPECT_EQ(source->GetName(), u"Test 5");
        EXPECT_EQ(source->GetLabel(), u"Brass");
        EXPECT_EQ(source->GetBeamNumber(), 2);
        EXPECT_EQ(source->GetChannelCount(), 3);
        EXPECT_EQ(source->GetEnergyOffset(), -0.01);
        EXPECT_EQ(source->GetEnergyGain(), 0.02);
        EXPECT_EQ(source->GetLiveTime(), 8.0);
        EXPECT_EQ(source->GetCounts()[2], 6u);
    }
    EXPECT_EQ(spectrum.refs, 1) << "released with the last view reference";
}

} // namespace
