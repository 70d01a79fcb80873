// Runs one simulated test as the UI starts it and waits for its result.
#pragma once
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelPtr.h"
#include "framework/FactoryClient.h"
#include "pages/SystemAccess.h"
#include <mutex>
#include <string>
#include <vector>

// One test started as the UI posts it, run to its end; its result, none when it did not run.
inline QelPtr<QelAnalysisResult> RunOneTest(const char16_t* name) {
    struct Results {
        std::mutex mutex;
        std::vector<QelPtr<QelAnalysisResult>> results;
        static void On(void* owner, QelObject* event) {
            auto* self = static_cast<Results*>(owner);
            auto* result = static_cast<QelAnalysisResult*>(event);
            result->AddRef();
            std::lock_guard lock(self->mutex);
            self->results.push_back(QelPtr<QelAnalysisResult>::Adopt(result));
        }
    } results;
    QelEventHub* hub = GetEventHub(true);
    hub->Subscribe(kAnalysisResultEventId, &results, &Results::On, 1);
    QelObject* object = nullptr;
    QelCreateObjectClient(kUserMessageId, &object);
    auto* message = static_cast<QelUserMessage*>(object);
    if (message) {
        message->SetCode(kTestCommandStart);
        message->SetText(name);
        hub->Post(message, 1, 0);
        message->Release();
    }
    QelObject* engineObject = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &engineObject);
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(engineObject));
    const bool ran = message && engine && hub->Flush(10000) == plat::S_OK && engine->WaitIdle(60000) == plat::S_OK &&
                     hub->Flush(10000) == plat::S_OK;
    hub->UnsubscribeAll(&results);
    std::lock_guard lock(results.mutex);
    return ran && results.results.size() == 1 ? results.results[0] : QelPtr<QelAnalysisResult>();
}
