// The measuring system's run control: answers the UI's test commands (user messages on the hub)
// with a measurement on the instrument, its status, spectra and result events.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelMeasurementEngineId = u"{9C4D2E7A-5B31-4F08-A6D2-3E8B1C7F4A05}";

// The user-message codes of the test commands.
inline constexpr int kTestCommandStop = 0;
inline constexpr int kTestCommandStart = 2;
inline constexpr int kTestCommandCalCheck = 4;
// The source ID of the calibration check's status records.
inline constexpr const char16_t* kCalCheckSourceId = u"{ED3CA448-DB31-41d6-AA2E-8D76037AB61C}";
// Status words of a run (with kSystemStatusReady): running, finished, stopped.
inline constexpr unsigned kStatusRunning = 0x40;
inline constexpr unsigned kStatusDone = 0x2;
inline constexpr unsigned kStatusStopped = 0x4;
// With done or stopped: the end of a test started by a test command.
inline constexpr unsigned kStatusCommandEnded = 0x10;

class QelMeasurementEngine : public QelObject {
public:
    // Subscribes to the test commands (S_FALSE when already started).
    virtual plat::HRESULT Start() = 0;
    // Ends a running test (nothing of it is stored) and unsubscribes.
    virtual plat::HRESULT Stop() = 0;
    virtual bool IsRunning() = 0;
    // Waits until no test runs (S_OK) or the time-out passed (E_ABORT).
    virtual plat::HRESULT WaitIdle(unsigned timeoutMs) = 0;

protected:
    ~QelMeasurementEngine() = default;
};
