// Event objects: an event is an object whose class ID names the event; its values are read and
// written by name. Also the event class IDs the system's components post and subscribe to.
#pragma once
#include "framework/QelObject.h"

// Event class IDs.
inline constexpr const char16_t* kSystemStartedEventId = u"{4A8A1EAD-49B8-4750-9667-03A988B0C4DB}";
inline constexpr const char16_t* kSystemStatusEventId = u"{BDF48F03-2619-4925-98EA-46F11F97D7C2}";
inline constexpr const char16_t* kCalculationStatusEventId = u"{E1180AA0-CA86-4328-8E49-FBFC2BD04B3E}";
inline constexpr const char16_t* kExportProgressEventId = u"{35EB9B8D-8FD2-4941-858C-F5FF80DAF9D1}";
inline constexpr const char16_t* kModeChangedEventId = u"{01EFA08A-E7BD-43fb-8890-FEEC689F6958}";
inline constexpr const char16_t* kSystemStateChangedEventId = u"{600EDA7D-8637-45cd-B4AD-F4EA9600237E}";
inline constexpr const char16_t* kInstrumentInfoEventId = u"{704E618A-50F8-45d7-AC1E-89E374A3B3C5}";
// The mode-page event: the modes or their methods changed.
inline constexpr const char16_t* kModeListChangedEventId = u"{7CF3AC41-2EA0-4a84-8FBD-C9810922EA08}";
inline constexpr const char16_t* kPublishRequestEventId = u"{E7B53546-F62E-4a0a-8E61-2B327E8FA66A}";
inline constexpr const char16_t* kPublisherAvailableEventId = u"{CB03BF7C-1610-4463-BDDA-C5E4C74EB31C}";
inline constexpr const char16_t* kCalCheckResultEventId = u"{A4F09E76-5AAB-485e-9FA5-4C8E74DA987F}";
inline constexpr const char16_t* kLiveAverageEventId = u"{C79CF2AE-1CE7-4af0-B5D6-080A0EB7F76B}";
inline constexpr const char16_t* kCameraImageEventId = u"{DE28AFD5-F2F8-4872-B005-305DCA45AD03}";
// Posted objects whose class is the event: error reports, analysis results, spectra.
inline constexpr const char16_t* kErrorReportEventId = u"{9EC546F2-593E-4c31-9BBF-23259ED8B478}";
inline constexpr const char16_t* kAnalysisResultEventId = u"{DD424DF0-913E-4e4e-9D44-1EA6EDD29C0F}";
inline constexpr const char16_t* kSpectrumEventId = u"{C2722773-85C1-4108-9538-BE046E90F4BD}";
// Messages posted to the system on the hub.
inline constexpr const char16_t* kUserMessageId = u"{E8E380B8-A715-4ec1-897B-034011031A7E}";
inline constexpr const char16_t* kSelectModeMessageId = u"{AEFE9196-D334-4312-AF4C-E3201167047C}";
inline constexpr const char16_t* kModeRefreshMessageId = u"{78984DDD-93AE-47be-A999-034092563B7A}";

// An event or message object. GetID() is its class ID, the event's name.
class QelEvent : public QelObject {
public:
    // A named value of the event; a negative result (E_INVALIDARG) when the name is unknown, and
    // *out is then left as it was. The caller clears *out.
    virtual plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) = 0;
    virtual plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) = 0;

protected:
    ~QelEvent() = default;
};
