// Loading spectrum files of versions 1 to 4.
#include "common/SpectraFile.h"

// Reads a whole spectrum file into memory, accepting versions 1 to 4, whose layouts differ in
// where the energy and time values stand and in whether spectra carry names. The file must be open
// for reading before Load is called. Load fills a local copy of the spectra and moves it into the
// members only at the end, so a failed load leaves the earlier contents in place.
CSpectraFile::CSpectraFile(std::u16string path) : CBinaryFile(path) { m_spectra[0].fileName = std::move(path); }

CSpectraFile::~CSpectraFile() {
    if (GetMode() != kClosed) Close();
}

bool CSpectraFile::Load() {
    if (HasError()) return false;  // e.g. the file could not be opened: keep that reason
    if (GetMode() != kReading) {
        SetError(kNotReading);
        return false;
    }
    auto fail = [this] {
        // A read error set earlier is kept, as it tells more than a bad structure.
        if (!HasError()) SetError(kBadStructure);
        return false;
    };
    const int version = ReadUInt16();
    if (version < 1 || version > 4) return fail();
    const int count = ReadUInt16();
    if (count > kSlots || HasError() || IsEndOfData()) return fail();

    std::array<Spectrum, kSlots> spectra = m_spectra;
    if (version >= 3) {
        // Three floats of 4 bytes for each spectrum.
        if (GetRemaining() < static_cast<std::uint32_t>(count) * 12) return fail();
        for (int i = 0; i < count; ++i) {
            Spectrum& s = spectra[static_cast<std::size_t>(i)];
            s.energyOffset = ReadFloat();
            s.energySlope = ReadFloat();
            s.time = ReadFloat();
        }
    } else {
        spectra[0].energyOffset = ReadFloat();
        spectra[0].energySlope = ReadFloat();
        if (version == 2) spectra[0].time = ReadFloat();
    }
    for (int i = 0; i < count; ++i) {
        Spectrum& s = spectra[static_cast<std::size_t>(i)];
        s.firstValue = ReadUInt16();
        s.channelShift = static_cast<std::int16_t>(ReadUInt16());
        s.thirdValue = ReadUInt16();
        s.fourthValue = static_cast<std::int16_t>(ReadUInt16());
        s.fifthValue = ReadUInt16();
        const std::uint32_t n = ReadUInt16();
        // The count is checked against the bytes left before memory is taken for it: 1000 channels
        // need 4000 bytes.
        if (HasError() || IsEndOfData() || GetRemaining() < n * 4) return fail();
        s.channels.assign(n, 0.0);
        for (auto& c : s.channels) c = ReadFloat();
        if (version == 4) s.name = ReadString();
        if (HasError() || IsEndOfData()) return fail();
    }
    m_version = version;
    m_count = count;
    m_spectra = std::move(spectra);
    return true;
}
