// The reader of the binary spectrum file: up to 20 spectra with their energy calibration,
// times and channel counts. The system never writes these files.
#pragma once
#include "common/BinaryFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CSpectraFile : public CBinaryFile {
public:
    static constexpr int kSlots = 20;

    struct Spectrum {
        double energyOffset = 0.0;
        double energySlope = 0.0;
        double time = 1.0;
        std::uint16_t firstValue = 1;
        std::int16_t channelShift = 0;
        std::uint16_t thirdValue = 0;
        std::int16_t fourthValue = 0;
        std::uint16_t fifthValue = 0;
        std::vector<double> channels;
        std::u16string name;
        std::u16string fileName;
    };

    explicit CSpectraFile(std::u16string path);
    ~CSpectraFile() override;

    // Reads the file opened with OpenRead. False with an error code when the version is not
    // 1 to 4, the file announces more spectra than the 20 slots, or the data end early; the
    // spectra are then unchanged.
    bool Load();

    int GetVersion() const { return m_version; }
    int GetSpectrumCount() const { return m_count; }
    const Spectrum& GetSpectrum(int index) const { return m_spectra.at(static_cast<std::size_t>(index)); }

private:
    int m_version = 4;
    int m_count = 1;
    std::array<Spectrum, kSlots> m_spectra;
};
