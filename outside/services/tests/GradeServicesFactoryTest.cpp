// The grade services under the real factory: registered as singletons, the lookup service
// exists once the system has started (the UI only looks for an existing one), and both work in
// the installation's settings folder.
#include "GradeLibraryManager.h"
#include "TestContext.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Files.h"

namespace {
template <typename T> QelPtr<T> Create(const std::u16string& id) {
    QelObject* out = nullptr;
    return QelPtr<T>::Adopt(plat::Succeeded(QelCreateObjectClient(id.c_str(), &out)) ? static_cast<T*>(out) : nullptr);
}
}  // namespace

TEST(GradeServicesFactory, TheStartedSystemHasTheLookupServiceOverTheInstallationsSettingsFolder) {
    const std::filesystem::path folder = TestFolder();
    plat::SetRoot(plat::Root::Data, folder);
    plat::SetRoot(plat::Root::Settings, folder / "settings");
    auto control = Create<QelSystemControl>(kQelSystemControlId);
    ASSERT_TRUE(control);
    ASSERT_TRUE(plat::Succeeded(control->StartSystem(kSwitchSim)));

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
