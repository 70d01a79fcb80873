// The grade services under the real factory: registered as singletons, the lookup service
// exists once the system has started (the UI only looks for an existing one), and both work in
// the installation's settings folder.
#include "AnalysisResultObject.h"
#include "ExportEngine.h"
#include "GradeLibraryManager.h"
#include "VariantList.h"
#include "TestContext.h"
#include "TestScratch.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Files.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

namespace {
template <typename T> QelPtr<T> Create(const std::u16string& id) {
    QelObject* out = nullptr;
    return QelPtr<T>::Adopt(plat::Succeeded(QelCreateObjectClient(id.c_str(), &out)) ? static_cast<T*>(out) : nullptr);
}

// The started system as a fresh installation over this folder has it: whatever an earlier case
// started keeps its folders and caches until the stand-in is rebuilt.
QelPtr<QelSystemControl> StartFreshSystemIn(const std::filesystem::path& folder) {
    plat::SetRoot(plat::Root::Data, folder);
    plat::SetRoot(plat::Root::Settings, folder / "settings");
    std::string problem;
    EXPECT_TRUE(scratch::ResetStandIn(&problem)) << problem;
    auto control = Create<QelSystemControl>(kQelSystemControlId);
    EXPECT_TRUE(control);
    if (control && !plat::Succeeded(control->StartSystem(kSwitchSim))) {
        ADD_FAILURE() << "the system did not start";
        return {};
    }
    return control;
}
}  // namespace

TEST(GradeServicesFactory, TheStartedSystemHasTheLookupServiceOverTheInstallationsSettingsFolder) {
    auto control = StartFreshSystemIn(TestFolder());
    ASSERT_TRUE(control);

    auto lookup = Create<QelLookupService>(std::u16string(kQelLookupServiceId) + kQelNoCreateSuffix);
    ASSERT_TRUE(lookup);
    EXPECT_EQ(lookup.Get(), Create<QelLookupService>(kQelLookupServiceId).Get());
    const QelGradeRecord* record = lookup->FindGrade(u"AISI 316");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->library, u"lib/Standard");

    auto manager = Create<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager.Get(), Create<QelGradeLibraryManager>(kQelGradeLibraryManagerId).Get());
    QelPtr<QelGradeLibraryList> list;
    ASSERT_EQ(manager->GetGradeLibraryList(list.Out()), plat::S_OK);
    std::vector<std::u16string> names;
    ASSERT_EQ(list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries), 1);
    // The library lies where the UI's grade matcher looks: under the installation's settings folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(plat::NativePath(GetSettingsDirectory()) / plat::ToUtf8(names[0]) /
                                                 "AISI 316.grd"));
    control->ShutdownSystem();
}

// The export's nominal-composition and pass/fail columns look the matched grade up in the grade
// libraries in use, which reads the system's settings: the export ends, with the grade's ranges.
TEST(GradeServicesFactory, AnExportWithTheNominalAndPassFailColumnsEndsWithTheGradesRanges) {
    const std::filesystem::path folder = TestFolder() / "nominal-export";
    std::filesystem::create_directories(folder);
    auto control = StartFreshSystemIn(folder);
    ASSERT_TRUE(control);
    auto system = Create<QelSystem>(kQelSystemId);
    ASSERT_TRUE(system);

    plat::SYSTEMTIME day{};
    day.wYear = 2026, day.wMonth = 11, day.wDay = 14, day.wHour = 9;
    auto steel = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    steel->SetIdentity(5, u"Сплавы", u"Основной", u"", 0, day);
    steel->SetName(0, u"steel");
    steel->SetStatus(kResultStatusOk, u"");
    steel->SetMeasurement(u"", 10.0f, 10000, true);
    ElementResultRow row{};
    row.symbol[0] = u'C', row.symbol[1] = u'r';
    row.concentration = 17.1, row.error = 0.2;
    const double limit = 0.05;
    steel->SetElements(&row, 1, &limit);
    steel->SetMatchGradeName(0, u"AISI 316");
    ASSERT_GE(system->StoreResult(steel.Get()), 0);

    QelPtr<QelExportTemplateSet> set;
    QelPtr<QelExportTemplate> current;
    ASSERT_EQ(system->GetExportTemplateSet(set.Out()), plat::S_OK);
    ASSERT_EQ(set->GetCurrentTemplate(current.Out()), plat::S_OK);
    auto elements = QelPtr<QelVariantList>::Adopt(new VariantList());
    elements->Add(plat::Variant::FromString(u"Cr"));
    current->SetElementList(elements.Get());
    current->SetNominalChemistry(true);
    current->SetPassFail(true);
    auto job = QelPtr<QelExporter>::Adopt(new ExporterObject());
    job->SetDataExport(true);
    const std::filesystem::path file = folder / "nominal.csv";
    job->SetFilePath(plat::FromUtf8(file.string()).c_str());
    job->SetSeparator(u',');
    job->SetStartDate(day);
    job->SetEndDate(day);

    auto run = std::async(std::launch::async, [&] { return system->RunExport(job.Get()); });
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the export did not end within 30 s";
        std::fflush(nullptr);
        std::_Exit(1);  // the export's thread holds the service's lock: nothing after this could end
    }
    ASSERT_EQ(run.get(), plat::S_OK);
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Cr Номинал,Cr Успеш/Неуд"), std::string::npos) << text;
    EXPECT_NE(text.find("17.1000,16.00-18.00,Успеш"), std::string::npos) << text;
    control->ShutdownSystem();
}
