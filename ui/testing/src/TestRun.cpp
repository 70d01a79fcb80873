// A simulated test on the stand-in, through the UI component's start command.
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystem.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/QuelvaK73UI.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <mutex>
#include <string_view>

namespace uitest {

namespace {

// Runs one simulated test and replays its events to a dialog. StartEngine prepares the engine,
// RunTest subscribes a Kept to the hub, starts the test, waits for it to finish and returns the
// list, which ResultOf searches and Deliver plays back. The handler takes the lock because the hub
// may call it on a thread other than the test's, and it shares each event so that the event
// outlives the callback.
struct Kept {
    std::mutex lock;
    Events events;
    static void On(void* owner, QelObject* event) {
        auto* self = static_cast<Kept*>(owner);
        std::lock_guard guard(self->lock);
        self->events.push_back(QelPtr<QelObject>::Share(event));
    }
};

} // namespace

QelPtr<QelMeasurementEngine> StartEngine() {
    QelSystem* system = GetSystem(true);
    EXPECT_NE(system, nullptr) << "the measuring system's stand-in did not load";
    // ASSERT macros need a void function, so the failure is recorded by EXPECT and the return is
    // written out.
    if (!system) return {};
    // Set before the engine is created, so the zero time scale is in place from its start.
    EXPECT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    QelObject* object = nullptr;
    EXPECT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
    if (engine) {
        EXPECT_EQ(engine->Start(), plat::S_OK);
    }
    return engine;
}

Events RunTest(QelMeasurementEngine* engine, std::initializer_list<const char16_t*> kinds,
               const std::function<void()>& start) {
    QelEventHub* hub = GetEventHub(true);
    EXPECT_NE(hub, nullptr);
    EXPECT_NE(engine, nullptr);
    if (!hub || !engine) return {};
    Kept kept;
    // The hub is given the address of a local, so this subscription must end before the function
    // returns.
    for (const char16_t* kind : kinds) hub->Subscribe(kind, &kept, &Kept::On, 1);
    if (start) {
        start();
    } else {
        auto* ui = new CQuelvaK73UI;
        ui->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
        ui->Delete();
    }
    // The command reaches the engine through the hub; the run's last events come after it is idle.
    EXPECT_EQ(hub->Flush(10000), plat::S_OK) << "the hub did not hand over the start command";
    EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK) << "the test did not end";
    EXPECT_EQ(hub->Flush(10000), plat::S_OK) << "the hub did not deliver the test's events";
    // Reached even when a wait above failed, since EXPECT lets the function go on; the events
    // gathered until then are still returned.
    hub->UnsubscribeAll(&kept);
    std::lock_guard guard(kept.lock);
    // A member is not moved implicitly on return, hence the explicit move; the result is built
    // before the guard unlocks.
    return std::move(kept.events);
}

// The first matching event wins. The ID check is what makes the static casts valid, as they verify
// nothing at run time.
QelPtr<QelAnalysisResult> ResultOf(const Events& events) {
    for (const QelPtr<QelObject>& event : events)
        if (std::u16string_view(event->GetID()) == kAnalysisResultEventId)
            return QelPtr<QelAnalysisResult>::Share(static_cast<QelAnalysisResult*>(static_cast<QelEvent*>(event.Get())));
    return {};
}

// Events other than status, analysis result and calibration check go to OnSpectrumData, so an
// extra kind passed to RunTest ends up there too.
void Deliver(MainDialogLink& dialog, const Events& events, const std::function<void(QelObject*)>& afterEach) {
    for (const QelPtr<QelObject>& held : events) {
        QelObject* event = held.Get();
        // A string_view compares the text of the IDs, where bare pointers would compare addresses.
        const std::u16string_view id = event->GetID();
        if (id == kSystemStatusEventId) dialog.OnSystemStatus(event);
        else if (id == kAnalysisResultEventId) dialog.OnResultArrived(event);
        else if (id == kCalCheckResultEventId) dialog.OnReferenceResult(event);
        else dialog.OnSpectrumData(event);
        Pump();
        if (afterEach) afterEach(event);
    }
}

// Goes through the page's own fields and button, so the dialog's real login path runs. A failed
// ASSERT leaves this function alone; a caller that must not continue has to check HasFatalFailure.
void LogIn(CMainDlg& dialog) {
    auto* login = dynamic_cast<CLogIn*>(dialog.PageAt(CMainDlg::kLoginPage));
    ASSERT_NE(login, nullptr);
    login->UserNameEdit()->setText(QStringLiteral("admi"));
    login->PasswordEdit()->setText(QStringLiteral("5968"));
    auto* button = plat::gui::FindControl<QAbstractButton>(login, CLogIn::kLoginButton);
    ASSERT_NE(button, nullptr);
    button->click();
    Pump();
    ASSERT_TRUE(dialog.IsLoggedIn());
}

} // namespace uitest
