// One simulated test of the stand-in's measuring system, as the run button starts it: the
// results it posted.
#pragma once
#include "framework/QelFactory.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "pages/SystemAccess.h"
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// Starts the system, subscribes a collector on the stack to the analysis results, posts the start
// command with the sample, waits for the hub and the engine, and shuts down again. Without a
// control object or a successful start it returns an empty list.
inline std::vector<QelPtr<QelAnalysisResult>> RunSimulatedTest(const char16_t* sample) {
    struct Results {
        std::mutex lock;
        std::vector<QelPtr<QelAnalysisResult>> got;
        static void On(void* owner, QelObject* e) {
            auto* self = static_cast<Results*>(owner);
            // Adopt takes over a reference without adding one, so the collector adds its own first
            // to keep the result after the callback.
            e->AddRef();
            std::lock_guard guard(self->lock);
            self->got.push_back(QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(e)));
        }
    } results;
    QelSystemControl* control = GetSystemControlWrapper(true);
    EXPECT_NE(control, nullptr);
    if (!control || !plat::Succeeded(control->StartSystem(0))) return {};
    QelEventHub* hub = GetEventHub(true);
    hub->Subscribe(kAnalysisResultEventId, &results, &Results::On, 1);
    QelUserMessage* message = nullptr;
    EXPECT_TRUE(plat::Succeeded(CreateUserMessage(&message, kTestCommandStart, sample)));
    if (message) {
        hub->Post(message, 1, 0);
        message->Release();
    }
    QelObject* engineObject = nullptr;
    CreateObjectById((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &engineObject);
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(engineObject));
    EXPECT_TRUE(engine);
    // Delivers the start command first; otherwise the engine could still be idle and the wait
    // below would end too early.
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    if (engine) {
        EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK);
    }
    // Results posted while the engine was working are delivered by this second flush.
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    // The hub holds the address of a local, so it must let go before the function returns.
    hub->UnsubscribeAll(&results);
    control->ShutdownSystem();
    return std::move(results.got);
}
