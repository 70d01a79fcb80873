// For the tests that run a simulated test through the main dialog: the start command as the UI
// component posts it, then every status, spectrum and result event of the run delivered to the
// dialog in the order the stand-in posted them.
#pragma once
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelPtr.h"
#include "framework/FactoryClient.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace simulatedrun {

// The stand-in's engine, started, its runs taking no time.
inline QelPtr<QelMeasurementEngine> StartEngine() {
    QelSystem* system = GetSystem(true);
    EXPECT_TRUE(system && plat::Succeeded(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    QelObject* object = nullptr;
    EXPECT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
    if (engine) {
        EXPECT_EQ(engine->Start(), plat::S_OK);
    }
    return engine;
}

// The built-in admin logs in on the login page with the shipped factory password.
inline void LogIn(CMainDlg& dialog) {
    auto* login = dynamic_cast<CLogIn*>(dialog.PageAt(CMainDlg::kLoginPage));
    ASSERT_NE(login, nullptr);
    login->UserNameEdit()->setText(QStringLiteral("admi"));
    login->PasswordEdit()->setText(QStringLiteral("5968"));
    plat::gui::FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.IsLoggedIn());
}

struct Events {
    std::mutex lock;
    std::vector<QelPtr<QelObject>> kept;
    static void Keep(void* owner, QelObject* event) {
        auto* self = static_cast<Events*>(owner);
        event->AddRef();
        std::lock_guard guard(self->lock);
        self->kept.push_back(QelPtr<QelObject>::Adopt(event));
    }
};

// The run's events, held; the result event among them is the run's result (null when none came).
inline std::vector<QelPtr<QelObject>> Run(CMainDlg& dialog, QelMeasurementEngine* engine, QelAnalysisResult*& result) {
    Events events;
    QelEventHub* hub = GetEventHub(true);
    for (const char16_t* id : {kSystemStatusEventId, kAnalysisResultEventId, kSpectrumEventId})
        hub->Subscribe(id, &events, &Events::Keep, 1);
    auto* ui = new CQuelvaK73UI;
    ui->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
    ui->Delete();
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK);
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    hub->UnsubscribeAll(&events);
    std::vector<QelPtr<QelObject>> kept;
    {
        std::lock_guard guard(events.lock);
        std::swap(kept, events.kept);
    }
    result = nullptr;
    for (const QelPtr<QelObject>& held : kept) {
        QelObject* event = held.Get();
        const std::u16string_view id = event->GetID();
        if (id == kSystemStatusEventId) {
            dialog.OnSystemStatus(event);
        } else if (id == kAnalysisResultEventId) {
            result = static_cast<QelAnalysisResult*>(static_cast<QelEvent*>(event));
            dialog.OnResultArrived(event);
        } else {
            dialog.OnSpectrumData(event);
        }
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    return kept;
}

} // namespace simulatedrun
