// The calibration pages over the measuring system's stand-in: the main dialog, a model "M" with
// a Cu curve on three standards whose shots have known net rates, and their assay files.
#pragma once
#include "pages/ServiceContext.h"
#include "PageLayout.h"
#include "StandInFolders.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ElementLines.h"
#include "calc/FactorSetProcedure.h"
#include "calibration/EmpiricalCurveView.h"
#include "common/DataFile.h"
#include "framework/FactoryClient.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "results/DirFileInputDlg.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include "platform/gui/Controls.h"
#include "testing/ModeFile.h"
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace calfixture {

namespace fs = std::filesystem;

inline const std::string kModes = uitest::modes::File(26, {
    {26, "Эмпирическая калибровка", "Beam 1=40|10|30|1|Cu\n", {}, 0, "Эмпирическая"},
    {1, "Режим 1", "ModeValue 7=1\nModeValue 32=1\nModeValue 37=1\nBeam 1=40|10|10|0|None\n", {}, 0}});

// Net counts per percent of Cu in a 10 s shot: the net rate is 100 per second per percent.
inline constexpr double kCountsPerPercent = 1000.0;
inline constexpr double kLiveSeconds = 10.0;

// Clicks a page's button by id and lets the page handle it.
inline void Click(QWidget* page, int id) {
    auto* b = plat::gui::FindControl<QAbstractButton>(page, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
    QCoreApplication::processEvents();
}

// A flat continuum of 10 counts a channel with the Cu peak spread over five channels.
inline CalShotSpectrum CopperShot(double percent) {
    CalShotSpectrum s;
    s.counts.assign(2048, 10);
    s.gainKeV = 0.02;
    s.liveSeconds = kLiveSeconds;
    s.realSeconds = kLiveSeconds;
    const int centre = static_cast<int>(std::lround(CElementLines::AnalysisEnergy(29) / s.gainKeV));
    const auto each = static_cast<std::uint32_t>(std::lround(kCountsPerPercent * percent / 5.0));
    for (int i = centre - 2; i <= centre + 2; ++i) s.counts[i] += each;
    return s;
}

class CalibrationPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        CSetupInst::SetPageCreator(CEmpiricalCurveView::kPageIndex, CreateSetupPage<CEmpiricalCurveView>);
        CSetupInst::SetPageCreator(CDirFileInputDlg::kPageIndex, CreateSetupPage<CDirFileInputDlg>);
    }
    static void WriteFolder(const char16_t* name, const fs::path& folder) {
        plat::HKEY key = nullptr;
        ASSERT_EQ(plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kInstallationKey, &key), 0);
        const std::u16string text = plat::FromUtf8(folder.string());
        plat::RegSetValueEx(key, name, plat::REG_SZ, reinterpret_cast<const plat::BYTE*>(text.c_str()),
                            static_cast<plat::DWORD>((text.size() + 1) * sizeof(char16_t)));
        plat::RegCloseKey(key);
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(CEmpiricalCurveView::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(CDirFileInputDlg::kPageIndex, nullptr);
    }
    void SetUp() override {
        const fs::path root = UseStandInFolders("calibration", kModes);
        // The pages' data and settings folders are the stand-in's.
        WriteFolder(u"DataDirectory", root / "data");
        WriteFolder(u"SettingsDirectory", root / "settings");
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        StartSystem();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDYES);
        old_ = plat::gui::SetPrompter(prompter_);
        // Every service of the process, as the UI component fills it.
        context_ = ServiceContext();
        context_.modeManager = GetModeManager(true);
        context_.strings = &plat::gui::StringTable::Instance();
        QelObject* module = nullptr;
        QelCreateObjectClient(kQelEngineModuleId, &module);
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(module));
        context_.engineModule = engineModule_.Get();
        context_.system->SetSettingInt(u"system", u"SystemControl", u"EmbeddedPlatform", 0);
        settings_ = fs::path(std::getenv("QUELVA_SETTINGS"));
        data_ = fs::path(std::getenv("QUELVA_DATA"));
        fs::remove_all(settings_ / "CalStdlib");
        fs::remove_all(data_ / "CalibrationSummary");
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        QCoreApplication::processEvents();
        BuildModel();
    }
    void TearDown() override {
        dialog_.reset();
        plat::gui::SetPrompter(old_);
        context_.engineModule = nullptr;
        engineModule_.Reset();
    }
    // Before any main dialog, as the host starts the system: a suite that measures starts it here.
    virtual void StartSystem() {}

    // Model M: curve Cu on Lib\A (1 %), Lib\B (2 %) and Lib\C (4 %), each with a shot; Lib\D
    // (3 % Cu) belongs to the model only and has no shot.
    void BuildModel() {
        model_ = std::make_unique<CFactorSetProcedure>(u"M");
        model_->SetUnit(u"%");
        CFactorSetCurve* cu = model_->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Cu"));
        model_->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Fe"));
        shots_ = CCalibrationShotLibrary();
        const std::pair<const char16_t*, double> standards[] = {{u"Lib\\A", 1.0}, {u"Lib\\B", 2.0}, {u"Lib\\C", 4.0}};
        for (auto [name, percent] : standards) {
            CFactorSetStep* step = AddStep(name, percent);
            cu->AddAssociatedFactorStep(step);
            auto shot = std::make_unique<CCalibrationShot>();
            shot->m_name = name;
            shot->m_testTimeMs = step->m_acquisitionTimeMs;
            shot->m_timeType = step->m_timeType;
            shot->m_condition = CExposureCondition(40.0f, 10.0f, 0);
            shot->m_spectrum = CopperShot(percent);
            shots_.AddCalibrationShot(std::move(shot));
        }
        AddStep(u"Lib\\D", 3.0);
        model_->UpdateShotsFromCalibrationShotLibrary(shots_, 26);
    }
    CFactorSetStep* AddStep(const std::u16string& name, double percent) {
        auto step = std::make_unique<CFactorSetStep>(name);
        step->AddAssay(CAssay(u"Cu", percent, 0.01));
        step->AddAssay(CAssay(u"Fe", 1.0, 0.01));
        step->m_acquisitionTimeMs = 10000;
        return model_->AddFactorSetStep(std::move(step));
    }
    // The standard's assay file with these values by atomic number.
    void WriteStandardFile(const std::string& name, const std::vector<std::tuple<int, float, float>>& values) {
        const fs::path file = settings_ / "CalStdlib" / "Lib" / (name + ".asy2");
        fs::create_directories(file.parent_path());
        CDataFile record(34, 0, plat::FromUtf8(file.string()));
        record.ResizeElementSlots();
        for (auto [z, c, e] : values) {
            record.SetFirstValue(z, c);
            record.SetSecondValue(z, e);
        }
        record.OpenWrite();
        record.Save();
        record.Close();
        ASSERT_FALSE(record.HasError());
    }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    // Page 39 handed the model and its Cu curve, as the calibration page hands them over.
    CEmpiricalCurveView* OpenCurvePage(const std::u16string& curve = u"Cu") {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->OpenPage(CEmpiricalCurveView::kPageIndex, 0, 0, nullptr);
        QCoreApplication::processEvents();
        auto* page = dynamic_cast<CEmpiricalCurveView*>(Settings()->Page(CEmpiricalCurveView::kPageIndex));
        if (!page) return nullptr;
        page->m_pProcedure = model_.get();
        page->m_strCurve = curve;
        page->m_bCalculatedNotAccepted = false;
        page->RefreshPage();
        return page;
    }
    std::u16string LastBox() const {
        const auto boxes = prompter_->Boxes();
        return boxes.empty() ? std::u16string() : boxes.back().text;
    }
    std::size_t BoxCount() const { return prompter_->Boxes().size(); }

    PageContext context_;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    std::unique_ptr<CFactorSetProcedure> model_;
    CCalibrationShotLibrary shots_;
    fs::path settings_, data_;
};

}  // namespace calfixture
