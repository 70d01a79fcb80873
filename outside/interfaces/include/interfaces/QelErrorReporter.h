// Error reports and the service that announces them: every report is posted on the event hub as an
// object of the error report class and written to the log.
#pragma once
#include "interfaces/QelEvent.h"
#include <string>

inline constexpr const char16_t* kQelErrorReporterId = u"{615363A2-74FC-4838-A194-CF2FB05177DD}";
// The class of error report objects is the error report event.
inline constexpr const char16_t* kQelErrorReportId = kErrorReportEventId;

// Severities as the reporters use them: 2 fatal (the UI ends the program with the code), 3 an
// error shown when mapped.
inline constexpr int kSeverityFatal = 2;
inline constexpr int kSeverityError = 3;

// An error report: code, text, severity, source ID. Values "Code", "Text", "Severity", "SourceId".
class QelErrorReport : public QelEvent {
public:
    virtual int GetCode() = 0;
    virtual std::u16string GetText() = 0;
    virtual int GetSeverity() = 0;
    // Empty when the report names no source.
    virtual std::u16string GetSourceId() = 0;
    virtual void SetSourceId(const char16_t* sourceId) = 0;
    virtual void SetCode(int code) = 0;
    virtual void SetText(const char16_t* text) = 0;
    virtual void SetSeverity(int severity) = 0;
    // "[source:code] text" for logs.
    virtual std::u16string Format() = 0;

protected:
    ~QelErrorReport() = default;
};

class QelErrorReporter : public QelObject {
public:
    // Builds a report and submits it; the flag is accepted and not used. A null text is empty.
    virtual plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId,
                                      int flag) = 0;
    // Posts the report on the hub and logs it; E_POINTER for null.
    virtual plat::HRESULT SubmitReport(QelErrorReport* report) = 0;

protected:
    ~QelErrorReporter() = default;
};
