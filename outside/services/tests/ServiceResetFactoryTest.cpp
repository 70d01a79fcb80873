// The services' reset for tests, under the real factory: every living service starts again as a
// fresh installation over the folders named now, and the pointers its callers hold stay good.
#include "TestContext.h"
#include "TestScratch.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include <atomic>
#include <string>
#include <cstdlib>
#include <vector>

namespace {

template <typename T> QelPtr<T> Service(const char16_t* id) {
    QelObject* out = nullptr;
    QelCreateObjectClient(id, &out);
    return QelPtr<T>::Adopt(static_cast<T*>(out));
}

// The registry of the folder too: it may name an installation's data folder.
void UseFolder(const std::filesystem::path& folder) {
    setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
    plat::SetRoot(plat::Root::Data, folder);
    plat::SetRoot(plat::Root::Settings, folder / "settings");
}

std::u16string Setting(QelSystem* system) {
    std::u16string value;
    system->GetSettingWString(u"General", u"User1", u"ResetProbe", value);
    return value;
}

struct Counter {
    std::atomic<int> calls{0};
    static void On(void* owner, QelObject*) { ++static_cast<Counter*>(owner)->calls; }
};

constexpr const char16_t* kProbeEvent = u"{5B1D7C2E-0A43-4F7B-9B55-2C1E6F0A9D31}";

} // namespace

TEST(ServiceReset, EveryLivingServiceStartsAgainOverTheNewFoldersBehindTheSamePointers) {
    const std::filesystem::path first = TestFolder("-first"), second = TestFolder("-second");
    const char* registry = std::getenv("QUELVA_REGISTRY");
    const std::string ownRegistry = registry ? registry : "";
    UseFolder(first);
    std::string problem;
    ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;  // what an earlier test opened goes
    QelPtr<QelSystem> system = Service<QelSystem>(kQelSystemId);
    QelPtr<QelModeManager> modes = Service<QelModeManager>(kQelModeManagerId);
    QelPtr<QelEventHub> hub = Service<QelEventHub>(kQelEventHubId);
    ASSERT_TRUE(system && modes && hub);
    ASSERT_TRUE(plat::Succeeded(system->SetSettingWString(u"General", u"User1", u"ResetProbe", u"first")));
    ASSERT_EQ(Setting(system.Get()), u"first");
    Counter counter;
    ASSERT_TRUE(plat::Succeeded(hub->Subscribe(kProbeEvent, &counter, &Counter::On, 1)));

    UseFolder(second);
    ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;

    // The same objects, as a fresh installation has them: nothing of the first folder is seen.
    EXPECT_EQ(Service<QelSystem>(kQelSystemId).Get(), system.Get());
    EXPECT_EQ(Setting(system.Get()), u"") << "the new folder has no such setting";
    ASSERT_TRUE(plat::Succeeded(system->SetSettingWString(u"General", u"User1", u"ResetProbe", u"second")));
    EXPECT_EQ(Setting(system.Get()), u"second");
    std::vector<int> shipped;
    modes->GetAllModes(shipped);
    EXPECT_FALSE(shipped.empty()) << "the shipped modes load again";
    // The subscription went with the old hub.
    ASSERT_TRUE(plat::Succeeded(hub->RaiseEvent(kProbeEvent, 1)));
    EXPECT_EQ(hub->Flush(5000), plat::S_OK);
    EXPECT_EQ(counter.calls.load(), 0);

    // The first folder kept what was written there.
    UseFolder(first);
    ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;
    EXPECT_EQ(Setting(system.Get()), u"first");
    setenv("QUELVA_REGISTRY", ownRegistry.c_str(), 1);
}
