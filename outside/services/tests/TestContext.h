// A context for tests: the services of the module created directly (one of each, as the factory
// would keep them), over a scratch data folder of the test's own.
#pragma once
#include "CameraService.h"
#include "EngineModuleService.h"
#include "EngineService.h"
#include "ErrorReporterService.h"
#include "EventHubService.h"
#include "InstrumentService.h"
#include "LoggerService.h"
#include "MeasurementEngine.h"
#include "ModeManagerService.h"
#include "ServiceContext.h"
#include "SystemControlService.h"
#include "SystemService.h"
#include "platform/Text.h"
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

// A fresh folder for the running test under the test program's scratch folder.
inline std::filesystem::path TestFolder(const std::string& suffix = "") {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = std::filesystem::path(root && *root ? root : "/tmp/services_tests") /
                                   (std::string(info->test_suite_name()) + "." + info->name() + suffix);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

class TestContext final : public ServiceContext {
public:
    explicit TestContext(std::filesystem::path data) : data_(std::move(data)) {}

    std::filesystem::path DataFolder() override { return data_; }
    std::filesystem::path SettingsFolder() override { return data_ / "settings"; }

    QelObject* GetService(const char16_t* id) override {
        std::lock_guard lock(mutex_);
        const std::u16string key = plat::ToLower(id);
        auto it = services_.find(key);
        if (it == services_.end()) {
            QelObject* created = Create(key);
            if (!created) return nullptr;
            it = services_.emplace(key, created).first;
        }
        it->second->AddRef();
        return it->second;
    }

    // Drops the context's references (the services hold the context, so this breaks the cycle).
    void ReleaseAll() {
        std::map<std::u16string, QelObject*> services;
        {
            std::lock_guard lock(mutex_);
            services.swap(services_);
        }
        for (auto& [id, object] : services)
            object->Release();
    }

    std::shared_ptr<TestContext> self;

private:
    QelObject* Create(const std::u16string& id) {
        auto is = [&](const char16_t* known) { return plat::EqualsNoCase(id, known); };
        auto ctx = self;
        if (is(kQelSystemId)) return new SystemService(ctx);
        if (is(kQelEventHubId)) return new EventHubService();
        if (is(kQelLoggerId)) return new LoggerService(ctx);
        if (is(kQelModeManagerId)) return new ModeManagerService(ctx);
        if (is(kQelSystemControlId)) return new SystemControlService(ctx);
        if (is(kQelErrorReporterId)) return new ErrorReporterService(ctx);
        if (is(kQelEngineModuleId)) return new EngineModuleService(ctx);
        if (is(kQelEngineId)) return new EngineService(ctx);
        if (is(kQelInstrumentId)) return new InstrumentService(ctx);
        if (is(kQelMeasurementEngineId)) return new MeasurementEngine(ctx);
        if (is(kQelCameraId)) return new CameraService(ctx);
        return nullptr;
    }

    std::filesystem::path data_;
    std::mutex mutex_;
    std::map<std::u16string, QelObject*> services_;
};

inline std::shared_ptr<TestContext> MakeContext(const std::filesystem::path& folder) {
    auto ctx = std::make_shared<TestContext>(folder);
    ctx->self = ctx;
    return ctx;
}

// Fixture base: one context over the test's folder, released at the end.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestFolder();
        context_ = MakeContext(folder_);
    }
    void TearDown() override { Close(); }
    void Close() {
        if (context_) {
            context_->ReleaseAll();
            context_->self.reset();
            context_.reset();
        }
    }
    // A new context over the same folder, as after a restart.
    void Reopen() {
        Close();
        context_ = MakeContext(folder_);
    }
    template <typename T> QelPtr<T> Get(const char16_t* id) { return context_->Get<T>(id); }

    std::filesystem::path folder_;
    std::shared_ptr<TestContext> context_;
};
