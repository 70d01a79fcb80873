// One step of a calibration procedure: a standard measured with a test time, its assays and the
// shots of the shot library that belong to it.
#pragma once
#include "calc/Assay.h"
#include "platform/Types.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCalibrationShot;
class CCalibrationShotLibrary;

// Time types of a step and a shot: the test time counts real (clock) time or the total.
enum QEL_TESTTIME_TYPE : std::int32_t {
    kTestTimeTotal = 0,
    kTestTimeReal = 1,
};

class QUELVA_EXPORT CCalibrationStep {
public:
    explicit CCalibrationStep(std::u16string name = {}) : m_name(std::move(name)) {}
    virtual ~CCalibrationStep() = default;
    CCalibrationStep(const CCalibrationStep&) = default;
    CCalibrationStep& operator=(const CCalibrationStep&) = default;

    const std::u16string& GetName() const { return m_name; }
    void SetName(std::u16string name) { m_name = std::move(name); }

    // The assay of an element (symbol, letter case ignored): its concentration and error, and
    // its index when index is given. False (outputs 0, index -1) when the step has none. The
    // mode is the caller's analysis mode and does not change the answer.
    virtual bool GetAssayForElement(const std::u16string& symbol, double& concentration, double& error, int mode,
                                    int* index = nullptr) const;
    virtual int GetNumberOfAssays() const { return static_cast<int>(m_assays.size()); }
    // Null out of range; the step keeps the assay.
    virtual CAssay* GetAssay(int index);
    virtual const CAssay* GetAssay(int index) const;
    virtual void AddAssay(CAssay assay) { m_assays.push_back(std::move(assay)); }
    // False out of range.
    virtual bool RemoveAssayAt(int index);
    virtual void RemoveAllAssays() { m_assays.clear(); }

    // The shots of the shot library that belong to the step, as UpdateShots found them last. A
    // shot removed from its library since then is gone: its index gives none.
    bool HasCalibrationShot(int index) const { return GetCalibrationShot(index) != nullptr; }
    // Every repeat (m_shotCount, at least one) has its shot.
    bool HasAllCalibrationShot() const;
    const CCalibrationShot* GetCalibrationShot(int index) const;
    int GetNumberOfCalibrationShots() const { return static_cast<int>(m_shots.size()); }
    // Takes the shots of the library that belong to the step, oldest first.
    void UpdateShots(const CCalibrationShotLibrary& library);
    // As UpdateShots, only shots whose further text is this one (a factory shot's mode and beam).
    void UpdateShots(const CCalibrationShotLibrary& library, const std::u16string& shotText);
    // The further text of a factory calibration shot of a step: its mode and beam ("M5B1"), so the
    // same standard on two beams or in two modes keeps its own shots.
    static std::u16string FactoryShotText(int mode, int beam);
    void ClearShots() { m_shots.clear(); }

    std::u16string m_name;
    // A second text (the standard's type on the factory pages) and a further one.
    std::u16string m_type;
    std::u16string m_text2;
    std::int32_t m_acquisitionTimeMs = 0;
    std::int32_t m_timeType = kTestTimeReal;
    // Two options the calibration pages set to 1 when the assays are read.
    std::int32_t m_option1 = 0;
    std::int32_t m_option2 = 0;
    std::int32_t m_beamNumber = 1;
    // Repeats of the step: the number of shots it takes.
    std::int32_t m_shotCount = 1;
    std::vector<CAssay> m_assays;

private:
    std::vector<std::weak_ptr<const CCalibrationShot>> m_shots;
};
