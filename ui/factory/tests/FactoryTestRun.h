// Runs one simulated test as the UI starts it and waits for its result.
#pragma once
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelPtr.h"
#include "framework/FactoryClient.h"
#include "pages/SystemAccess.h"
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A user message posted on the hub as the UI posts it; false when none could be made.
inline bool PostUserMessage(int code, const char16_t* text) {
    QelObject* object = nullptr;
    QelCreateObjectClient(kUserMessageId, &object);
    auto* message = static_cast<QelUserMessage*>(object);
    if (!message) return false;
    message->SetCode(code);
    message->SetText(text);
    GetEventHub(true)->Post(message, 1, 0);
    message->Release();
    return true;
}

// The simulated SS 316 (Fe 65.85, Cr 17.0, Ni 12.0, Mo 2.5 %) read within twice its errors, and
// the given share of each nominal value besides.
inline void ExpectSS316(QelAnalysisResult* result, double slack = 0.0) {
    ASSERT_TRUE(result);
    QelPtr<QelElementList> elements;
    ASSERT_TRUE(plat::Succeeded(result->GetElementList(elements.Out())));
    std::map<std::u16string, const ElementResultRow*> rows;
    for (int i = 0; i < elements->GetRowCount(); ++i) rows[elements->GetRows()[i].symbol] = &elements->GetRows()[i];
    for (const auto& [symbol, nominal] : {std::pair{u"Fe", 65.85}, std::pair{u"Cr", 17.0}, std::pair{u"Ni", 12.0},
                                          std::pair{u"Mo", 2.5}}) {
        const std::string name(symbol, symbol + 2);
        ASSERT_TRUE(rows.count(symbol)) << name;
        const ElementResultRow& row = *rows[symbol];
        EXPECT_GT(row.error, 0.0) << name;
        EXPECT_NEAR(row.concentration, nominal, 2 * row.error + slack * nominal) << name;
    }
}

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
    const bool posted = PostUserMessage(kTestCommandStart, name);
    QelObject* engineObject = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &engineObject);
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(engineObject));
    const bool ran = posted && engine && hub->Flush(10000) == plat::S_OK && engine->WaitIdle(60000) == plat::S_OK &&
                     hub->Flush(10000) == plat::S_OK;
    hub->UnsubscribeAll(&results);
    std::lock_guard lock(results.mutex);
    return ran && results.results.size() == 1 ? results.results[0] : QelPtr<QelAnalysisResult>();
}
