// The engine: accepts the UI's data records (checked and kept for the measurement that consumes
// them), names the current mode and owns the calculation module the UI reads its settings from:
// the current mode's method, loaded with its calculation-settings file when the mode changes.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMode.h"
#include <atomic>
#include <filesystem>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class QelSystem;

class EngineService final : public ServiceObject<QelEngine> {
public:
    // The mode value naming the empirical calibration of the calibration mode.
    static constexpr const char16_t* kEmpiricalCalNameValue = u"EmpiricalCalName";
    static constexpr std::size_t kMaxQueuedRecords = 256;

    explicit EngineService(ServiceContextPtr context);
    ~EngineService();

    plat::HRESULT SendRecord(const void* record) override;
    // The module of the current mode's method, naming its empirical calibration; read again when
    // the mode or method changed or another module wrote the method's file.
    void* GetCalculationModule() override;
    // The factory calibration module: the region tables (on a fresh installation one per beam of
    // every mode, from the regions its calculation measures), "calProcLib.dat" (the shipped factory
    // procedures written when it is missing) and the factory shots, loaded on first use; its
    // procedures in force follow the system's choice per mode key.
    void* GetCalibrationModule() override;
    int GetActiveModeId() override;
    // Forgets the method the module holds, so the current one is read again, and reads it.
    plat::HRESULT Refresh() override;
    plat::HRESULT RefreshGradeMatch() override {
        ++gradeMatchGeneration_;
        return plat::S_OK;
    }
    // Counts the RefreshGradeMatch calls; the measurement rebuilds its matcher when it changed.
    unsigned GradeMatchGeneration() const { return gradeMatchGeneration_.load(); }
    // SettingsFileOf the mode's id and method.
    std::u16string GetMethodFileName(QelMode* mode) override;
    // Kind 0: the elements with a region in a beam of the current method, by atomic number; kind 1:
    // the light-element group (99) when the method leaves the light elements out.
    using QelEngine::GetElementList;
    plat::HRESULT GetElementList(int kind, std::vector<int>& elements) override;
    // The same, one region per element; E_FAIL when there are none.
    plat::HRESULT GetElementList(int kind, QelRegionsTableData& out) override;
    // The empirical calibration module on the settings folder's single "EmpCalProcLib*.dat" and
    // "EmpCalShotLib*.dat" (the default names when there are none), loaded on first use; the
    // shipped calibration standards are installed then when the settings folder has none.
    void* GetEmpiricalCalibrationModule() override;
    // The single file of the folder matching the pattern (the first by name when several do), or
    // the default name.
    static std::filesystem::path FindLibraryFile(const std::filesystem::path& folder, const char16_t* pattern,
                                                 const char16_t* defaultName);

    // The empirical calibration runs of the measurement engine.
    plat::HRESULT StartEmpiricalCalibration() override;
    plat::HRESULT StopCalibration() override;
    // The factory module's current step, on the active mode's beam of the step.
    plat::HRESULT StartCalibration() override;
    // A mode refresh of the active mode reads its method again; other messages are refused.
    plat::HRESULT SendMessage(QelEvent* message) override;
    // The shipped factory procedures: mode 5 (alloys) on its beams.
    static std::vector<CCalibrationProcedureLibrary::ShippedMode> ShippedFactoryModes();

    // The records received and not yet taken, oldest first (the oldest are dropped past the limit).
    std::vector<std::vector<std::uint8_t>> TakeRecords() override;

    // Whether a run of this mode measures the light elements: the module's Al mode once it holds
    // the mode's method, else the mode's own setting. Safe from the measuring thread.
    bool MeasuresLightElements(QelMode* mode);
    // The calculation-settings file of a mode's method.
    static std::filesystem::path SettingsFileOf(const std::filesystem::path& settingsFolder, int modeId,
                                                int method);

private:
    ServiceContextPtr context_;
    std::atomic<unsigned> gradeMatchGeneration_{0};
    std::mutex mutex_;
    std::mutex calibrationLock_;
    // Taken by the measuring thread while it adds a calibration shot.
    std::mutex shotsLock_;
    std::deque<std::vector<std::uint8_t>> records_;
    // The mode and method the module holds (-1: none yet).
    int loadedMode_ = -1;
    int loadedMethod_ = -1;
    std::vector<CalcBeamSetup> loadedBeams_;
    // Lives as long as the engine: callers keep the pointer.
    CCalculationModule calculation_;
    CCalibrationModule calibration_;
    bool calibrationOpened_ = false;
    // One calibration run of a step of the module, under the beam of the mode; the shot takes the
    // given further text.
    plat::HRESULT StartStepRun(CCalibrationModule* module, CCalibrationStep* step, int modeId, int beamNumber,
                               bool firstEnabledBeam, const std::u16string& shotText);
    // The shipped region tables, written to the library's file.
    void ShipRegionTables(CCalRegionsTableLibrary& library);
    // The regions of the table chosen for a mode's beam; false when it has none the calculation
    // can measure (`unusable` then says why, for a table that cannot be).
    static bool ChosenRegions(const CCalRegionsTableLibrary& library, QelSystem* system, QelMode& mode, int beam,
                              CRegionTable& out, std::u16string& unusable);
    CCalibrationModule empirical_;
    bool empiricalOpened_ = false;
};
