// A simulated test on the stand-in, started as the analysis page's start button starts it: the
// engine made and started, the events the test brings kept in the order the hub delivered them, and
// handed to a main dialog as the UI component hands them.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelMeasurementEngine.h"
#include "pages/MainDialogLink.h"
#include "shell/MainDlg.h"
#include <functional>
#include <initializer_list>
#include <vector>

namespace uitest {

using Events = std::vector<QelPtr<QelObject>>;

// The stand-in's measuring engine, set to run a test at once (no simulated exposure time) and
// started; the caller stops it.
QelPtr<QelMeasurementEngine> StartEngine();

// Every event of these kinds that one test brings: start posts the test (none: the UI component's
// start command), then the hub and the engine are waited for until both are idle.
Events RunTest(QelMeasurementEngine* engine,
               std::initializer_list<const char16_t*> kinds = {kSystemStatusEventId, kAnalysisResultEventId,
                                                               kSpectrumEventId},
               const std::function<void()>& start = {});

// The test's result among its events (null when none came).
QelPtr<QelAnalysisResult> ResultOf(const Events& events);

// The events handed to the dialog in the order they came, what each posts to the GUI thread done
// before the next; afterEach (if any) looks at the dialog after each one.
void Deliver(MainDialogLink& dialog, const Events& events, const std::function<void(QelObject*)>& afterEach = {});

// The built-in administrator logged in on the dialog's login page with the shipped password.
void LogIn(CMainDlg& dialog);

} // namespace uitest
