// The typed event and message objects the services post and the UI posts to them. Each is a
// QelEvent whose values can also be read by name (the names are given per operation).
#pragma once
#include "interfaces/QelEvent.h"
#include "interfaces/QelMode.h"
#include <string>

// ModeChangedEvent: the current mode changed. Values "ModeId" (VT_I4), "Mode" (VT_UNKNOWN).
class QelModeChangedEvent : public QelEvent {
public:
    virtual int GetModeId() = 0;
    // The new current mode, add-referenced.
    virtual plat::HRESULT GetMode(QelMode** out) = 0;

protected:
    ~QelModeChangedEvent() = default;
};

// InstrumentInfoEvent: values "InfoCode" (VT_I4, 100 and above once the instrument is known),
// "SerialNumber", "StatusFlags" (VT_I4, kInstrumentLidOpen), "VacuumPressure" (VT_I4, 0xFFFF
// without a reading) and "InfoText".
class QelInstrumentInfoEvent : public QelEvent {
public:
    virtual unsigned short GetInfoCode() = 0;
    virtual std::u16string GetSerialNumber() = 0;
    virtual plat::DWORD GetStatusFlags() = 0;
    virtual unsigned short GetVacuumPressure() = 0;
    virtual std::u16string GetInfoText() = 0;

protected:
    ~QelInstrumentInfoEvent() = default;
};

// The mode-page event: the set of modes or their methods changed. Value "Modes" (VT_UNKNOWN,
// the new mode collection).
class QelModeCollection;
class QelModeListChangedEvent : public QelEvent {
public:
    // The mode collection as it is now, add-referenced.
    virtual plat::HRESULT GetModeCollection(QelModeCollection** out) = 0;

protected:
    ~QelModeListChangedEvent() = default;
};

// SystemStateChangedEvent: value "State" (0 ready, 1 busy, 4 and 5 ready states of a test,
// 8 shutting down).
class QelSystemStateChangedEvent : public QelEvent {
public:
    virtual int GetState() = 0;

protected:
    ~QelSystemStateChangedEvent() = default;
};

// Status words of SystemStatusEvent and of the engine module's status object.
inline constexpr plat::DWORD kSystemStatusReady = 0x1000;
inline constexpr plat::DWORD kSystemStatusStartFailure = 0x40000;
inline constexpr plat::DWORD kSystemStatusError = 0x40002;
// Bits of a calibration run's status words: the run was stopped, or its shot is complete and in
// the shot library.
inline constexpr plat::DWORD kSystemStatusCalibrationStopped = 0x800000;
inline constexpr plat::DWORD kSystemStatusCalibrationComplete = 0x1000000;

// SystemStatusEvent: values "Status" (VT_UI4 status word) and "Progress" (VT_I4, 0 to 100).
class QelSystemStatusEvent : public QelEvent {
public:
    virtual plat::DWORD GetStatusWord() = 0;
    virtual int GetProgress() = 0;
    // Value "Kind" (VT_I4): the system's status events are of kind 1.
    virtual int GetKind() { return 1; }

protected:
    ~QelSystemStatusEvent() = default;
};

// QelUserMessage: the UI's test command and other user messages. Values "Code", "Text".
class QelUserMessage : public QelEvent {
public:
    virtual int GetCode() = 0;
    virtual void SetCode(int code) = 0;
    virtual std::u16string GetText() = 0;
    virtual void SetText(const char16_t* text) = 0;

protected:
    ~QelUserMessage() = default;
};

// QelUiRequest: a request of the UI to the system; the flags hold the request kinds, three values
// their arguments. Values "Flags", "Value1" to "Value3".
inline constexpr const char16_t* kUiRequestId = u"{C31313DA-47E1-4a95-8086-13B3CDAE8DFF}";

class QelUiRequest : public QelEvent {
public:
    virtual int GetFlags() = 0;
    virtual void SetFlags(int flags) = 0;
    // Value 1 to 3 (0 when unset or out of range).
    virtual int GetValue(int index) = 0;
    virtual plat::HRESULT SetValue(int index, int value) = 0;

protected:
    ~QelUiRequest() = default;
};

// QelSelectModeMessage and QelModeRefreshMessage: ask the mode manager to make a mode current
// (-1: the current one again). Value "ModeId".
class QelSelectModeMessage : public QelEvent {
public:
    virtual int GetModeId() = 0;
    virtual void SetModeId(int modeId) = 0;

protected:
    ~QelSelectModeMessage() = default;
};

class QelModeRefreshMessage : public QelEvent {
public:
    virtual int GetModeId() = 0;
    virtual void SetModeId(int modeId) = 0;

protected:
    ~QelModeRefreshMessage() = default;
};
