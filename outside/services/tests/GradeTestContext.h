// A context for the grade tests: the grade-library manager (over a settings folder of the test's
// own), the lookup service and the measurement engine made here, every other service taken from
// the ordinary test context.
#pragma once
#include "GradeLibraryManager.h"
#include "GradeLookupService.h"
#include "TestContext.h"
#include "common/DataFile.h"
#include "platform/Files.h"

class GradeTestContext final : public ServiceContext {
public:
    GradeTestContext(std::shared_ptr<TestContext> inner, std::filesystem::path settings)
        : inner_(std::move(inner)), settings_(std::move(settings)) {}

    std::filesystem::path DataFolder() override { return inner_->DataFolder(); }
    std::filesystem::path SettingsFolder() override { return inner_->SettingsFolder(); }

    QelObject* GetService(const char16_t* id) override {
        std::lock_guard lock(mutex_);
        auto is = [&](const char16_t* known) { return plat::EqualsNoCase(id, known); };
        QelObject** slot = is(kQelGradeLibraryManagerId) ? &manager_
                           : is(kQelLookupServiceId)     ? &lookup_
                           : is(kQelMeasurementEngineId) ? &engine_
                                                         : nullptr;
        if (!slot) return inner_->GetService(id);
        if (!*slot) {
            if (slot == &manager_) *slot = new GradeLibraryManager(self, plat::ToU16(settings_));
            if (slot == &lookup_) *slot = new GradeLookupService(self);
            if (slot == &engine_) *slot = new MeasurementEngine(self);
        }
        (*slot)->AddRef();
        return *slot;
    }

    // Drops the references to the services made here (they hold this context).
    void ReleaseOwn() {
        QelObject* own[] = {engine_, lookup_, manager_};
        {
            std::lock_guard lock(mutex_);
            engine_ = lookup_ = manager_ = nullptr;
        }
        for (QelObject* object : own)
            if (object) object->Release();
        self.reset();
    }

    std::shared_ptr<GradeTestContext> self;

private:
    std::shared_ptr<TestContext> inner_;
    std::filesystem::path settings_;
    std::mutex mutex_;
    QelObject* manager_ = nullptr;
    QelObject* lookup_ = nullptr;
    QelObject* engine_ = nullptr;
};

// Fixture base: the grade services over <test folder>/settings-grades.
class GradeServicesTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        settings_ = folder_ / "settings-grades";
        libraries_ = settings_ / "lib";
        StartGradeServices();
    }
    void TearDown() override {
        grades_->ReleaseOwn();
        grades_.reset();
        ServicesTest::TearDown();
    }
    void StartGradeServices() {
        grades_ = std::make_shared<GradeTestContext>(context_, settings_);
        grades_->self = grades_;
    }
    // New grade services (and engine) over the same folders, as after a restart.
    void RestartGradeServices() {
        grades_->ReleaseOwn();
        StartGradeServices();
    }
    template <typename T> QelPtr<T> Grades(const char16_t* id) { return grades_->Get<T>(id); }

    // The names the manager's list gives.
    std::vector<std::u16string> Names(int selection, int kind = kAlloyGradeLibraries) {
        auto manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
        QelPtr<QelGradeLibraryList> list;
        EXPECT_EQ(manager->GetGradeLibraries(list.Out()), plat::S_OK);
        std::vector<std::u16string> names{u"left over"};
        const int count = list->GetLibraryNames(names, selection, kind);
        EXPECT_EQ(count, static_cast<int>(names.size()));
        return names;
    }
    void Disable(const char16_t* folders) {
        auto system = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"GradeLibraries", u"user", u"Disabled", folders, true)));
    }
    // A grade record of (atomic number, minimum, maximum) ranges.
    static void WriteGrade(const std::filesystem::path& file, std::vector<std::tuple<int, float, float>> ranges) {
        std::filesystem::create_directories(file.parent_path());
        CDataFile record(CDataFile::kGrade, 0, plat::ToU16(file));
        record.ResizeElementSlots();
        for (auto [z, lo, hi] : ranges) {
            record.SetFirstValue(z, lo);
            record.SetSecondValue(z, hi);
        }
        record.OpenWrite();
        record.Save();
        record.Close();
        ASSERT_EQ(record.GetError(), 0) << file;
    }

    std::filesystem::path settings_, libraries_;
    std::shared_ptr<GradeTestContext> grades_;
};
