// The error reporter: turns reports into error report objects, posts them on the event hub and
// writes them to the log.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelErrorReporter.h"

class ErrorReporterService final : public ServiceObject<QelErrorReporter> {
public:
    explicit ErrorReporterService(ServiceContextPtr context)
        : ServiceObject(kQelErrorReporterId), context_(std::move(context)) {}

    plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId,
                              int flag) override;
    plat::HRESULT SubmitReport(QelErrorReport* report) override;

private:
    ServiceContextPtr context_;
};
