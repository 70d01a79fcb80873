// Posting and logging error reports.
#include "ErrorReporterService.h"
#include "ErrorReport.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelLogger.h"

// Builds a report from loose values and hands it to SubmitReport, which logs it and then posts it.
// The local reference ends on return; the hub takes its own for as long as the event is queued.
plat::HRESULT ErrorReporterService::ReportError(int code, const char16_t* text, int severity,
                                                const char16_t* sourceId, int) {
    auto report = QelPtr<ErrorReport>::Adopt(new ErrorReport());
    report->SetCode(code);
    report->SetText(text);
    report->SetSeverity(severity);
    report->SetSourceId(sourceId);
    return SubmitReport(report.Get());
}

plat::HRESULT ErrorReporterService::SubmitReport(QelErrorReport* report) {
    if (!report) return plat::E_POINTER;
    // Logging comes before the hub is looked up, so a report still reaches the log when there is
    // no hub.
    if (auto logger = context_->Get<QelLogger>(kQelLoggerId)) logger->LogTimedLine(report->Format().c_str());
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return plat::E_FAIL;
    return hub->Post(report, 1, 0);
}
