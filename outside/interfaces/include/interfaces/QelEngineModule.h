// The engine module the host creates: the engine, the active mode, the system status and the
// measurement control.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelTestCommand.h"
#include "interfaces/QuelvaDBInterface.h"

inline constexpr const char16_t* kQelEngineModuleId = u"{F5B8E330-E4F1-41ac-8A4B-C28C9430C8D0}";
inline constexpr const char16_t* kQelSystemStatusId = u"{2D8F4B6C-1A3E-4D5F-9B7C-8E0A2C4D6F13}";

// The status word (bits of kSystemStatus... in QelMessages.h) and the progress of the system.
class QelSystemStatus : public QelObject {
public:
    virtual plat::DWORD GetStatusWord() = 0;
    virtual int GetProgress() = 0;

protected:
    ~QelSystemStatus() = default;
};

class QelEngineModule : public QelObject {
public:
    virtual plat::HRESULT GetEngine(QelEngine** out) = 0;
    // The same engine, without a reference for the caller (valid while the module lives).
    virtual QelEngine* GetEngineInterface() = 0;
    // The current mode, add-referenced; S_FALSE and null before there is one.
    virtual plat::HRESULT GetActiveMode(QelMode** out) = 0;
    // A negative result and null while no measurement control exists.
    virtual plat::HRESULT GetMeasurementControl(QelMeasurementControl** out) = 0;
    // A snapshot of the status (the object keeps the values of the moment).
    virtual plat::HRESULT GetSystemStatus(QelSystemStatus** out) = 0;
    virtual plat::HRESULT SetBusy(bool busy) = 0;
    virtual bool IsBusy() = 0;
    // The engine takes changed settings up: kRefreshMatching re-reads the match settings and the
    // fingerprints of the selected libraries.
    static constexpr int kRefreshMatching = 1;
    virtual plat::HRESULT Refresh(int) { return plat::S_OK; }
    // Starts the command's test (one test at a time: refused while one runs).
    virtual plat::HRESULT RunTestCommand(QelTestCommand*) { return plat::E_NOTIMPL; }
    // The results database's calibration tables, add-referenced; E_NOTIMPL where there are none.
    virtual plat::HRESULT GetDatabase(CQuelvaDBInterface** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    // The engine's factory calibration module (QelEngine::GetCalibrationModule): the same one.
    virtual void* GetCalibrationModule() {
        QelEngine* engine = GetEngineInterface();
        return engine ? engine->GetCalibrationModule() : nullptr;
    }
    // Whether the next calibration run checks its spectrum against the standard (on by default;
    // each run switches it on again once it has started).
    virtual void SetConsistencyCheck(bool check) { (void)check; }
    // True when the last calibration run stopped because its spectrum did not fit the standard.
    virtual bool HadInconsistentSpectrum() { return false; }
    // Ends the engine's work; later calls of GetEngine fail with QEL_E_NOT_RUNNING.
    virtual plat::HRESULT Terminate() = 0;

protected:
    ~QelEngineModule() = default;
};
