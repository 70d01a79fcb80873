// For the tests that run a simulated test through the main dialog: the start command as the UI
// component posts it, then every status, spectrum and result event of the run delivered to the
// dialog in the order the stand-in posted them.
#pragma once
#include "testing/TestRun.h"
#include "shell/MainDlg.h"

namespace simulatedrun {

using uitest::LogIn;
using uitest::StartEngine;

// The run's events, held; the result event among them is the run's result (null when none came).
inline std::vector<QelPtr<QelObject>> Run(CMainDlg& dialog, QelMeasurementEngine* engine, QelAnalysisResult*& result) {
    uitest::Events events = uitest::RunTest(engine);
    uitest::Deliver(dialog, events);
    result = uitest::ResultOf(events).Get();
    return events;
}

} // namespace simulatedrun
