// The measuring engine: takes the UI's data records and gives the calculation library's objects.
#pragma once
#include "framework/QelObject.h"
#include <cstdint>
#include <string>
#include <vector>

class QelEvent;
class QelMode;
class QelRegionsTableData;

inline constexpr const char16_t* kQelEngineId = u"{F59FF64B-B758-4cf1-BB37-6BB77B8E24FA}";

// Layout of a data record's header (little-endian, packed): 50 UTF-16 units of type ID text, then
// the total length in bytes and the tick-count stamp; the data area starts at byte 132.
inline constexpr std::uint32_t kDataRecordLengthOffset = 100;
inline constexpr std::uint32_t kDataRecordHeaderSize = 132;
inline constexpr std::uint32_t kDataRecordMaxSize = 132 + 512 * 1024;

class QelEngine : public QelObject {
public:
    // The record is copied; E_INVALIDARG when its length field is below the header size or above
    // kDataRecordMaxSize, E_POINTER for null.
    virtual plat::HRESULT SendRecord(const void* record) = 0;
    // The records sent and not yet taken, oldest first, as the engine holds them for its
    // calculation; none where it keeps none.
    virtual std::vector<std::vector<std::uint8_t>> TakeRecords() { return {}; }
    // The outside calculation library's live calculation and calibration modules; null while the
    // engine has none.
    virtual void* GetCalculationModule() = 0;
    virtual void* GetCalibrationModule() = 0;
    // The id of the current mode, -1 before there is one.
    virtual int GetActiveModeId() = 0;
    // The elements (atomic numbers, in the engine's order) of a list: kind 0 those the current
    // method measures, kind 1 those its results report besides them (99 the light elements).
    virtual plat::HRESULT GetElementList(int kind, std::vector<int>& elements) {
        (void)kind;
        elements.clear();
        return plat::E_NOTIMPL;
    }

    // The same lists as a region table, one region per element (its element only): kind 0 the
    // current method's analysed elements by atomic number, kind 1 its light elements as 99.
    // E_FAIL (table empty) when the list has none.
    virtual plat::HRESULT GetElementList(int kind, QelRegionsTableData& out) {
        (void)kind;
        (void)out;
        return plat::E_NOTIMPL;
    }
    // The empirical calibration module (a CCalibrationModule on the settings folder's
    // "EmpCalProcLib*.dat" and "EmpCalShotLib*.dat"); null while the engine has none.
    virtual void* GetEmpiricalCalibrationModule() { return nullptr; }
    // Measures the empirical calibration module's current step: its standard under the
    // calibration mode's beam for the step's time. The run reports by status events of kind 1:
    // bit 0x800000 stopped (also for a spectrum that does not fit the standard), 0x1000000
    // complete, the shot being in the module's shot library by then. E_ACCESSDENIED while a
    // test or another run is going, E_FAIL without a step; nothing starts then.
    virtual plat::HRESULT StartEmpiricalCalibration() { return plat::E_NOTIMPL; }
    // Measures the factory calibration module's (GetCalibrationModule) current step on the
    // measuring thread by the empirical runs' rule, reporting the same status events; the shot
    // goes into that module's shot library with the step's factory shot text.
    virtual plat::HRESULT StartCalibration() { return plat::E_NOTIMPL; }
    // Hands a message (a mode refresh, QelMessages.h) to the engine; E_POINTER for null.
    virtual plat::HRESULT SendMessage(QelEvent* message) {
        (void)message;
        return plat::E_NOTIMPL;
    }
    // Stops the calibration run that is going (S_FALSE when none is).
    virtual plat::HRESULT StopCalibration() { return plat::E_NOTIMPL; }

    // The calculation-settings file of the mode's method (each method has its own); empty for
    // no mode.
    virtual std::u16string GetMethodFileName(QelMode* mode) {
        (void)mode;
        return {};
    }

    // Reads the current method (values and calculation settings) again.
    virtual plat::HRESULT Refresh() { return plat::E_NOTIMPL; }

    // The pass/fail choices or the grade libraries changed: the next test matches afresh.
    virtual plat::HRESULT RefreshGradeMatch() { return plat::E_NOTIMPL; }

protected:
    ~QelEngine() = default;
};
