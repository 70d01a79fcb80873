// Test fixture service module: registers a reference-counted singleton with the factory that lies in
// its own folder while it loads, and counts how often it was created.
#include "TestIds.h"
#include "framework/QelFactory.h"
#include "framework/TrivialBaseImpl.h"
#include "platform/Module.h"

#include <atomic>
#include <string>

namespace {

// Registers a singleton service with the factory in its own folder while the module is being
// loaded, and counts creations and references for the tests. The initializer of a global does the
// registration, so it runs before any export can be called. The factory later calls the registered
// creator, and the exported functions report the counters and whether the registration went
// through.
std::atomic<int> g_creations{0};
std::atomic<int> g_references{0};

class TestService : public TrivialBaseImpl<QelObject> {
public:
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(++g_references); }
    // Only counts and never deletes, so the test can read the number even after it has reached 0.
    plat::ULONG Release() override { return static_cast<plat::ULONG>(--g_references); }
    const char16_t* GetID() override { return kTestServiceId; }
};

plat::HRESULT CreateService(QelObject** out) {
    ++g_creations;
    // The new object starts with one reference, which belongs to whoever asked for it.
    g_references = 1;
    *out = new TestService();
    return plat::S_OK;
}

plat::HMODULE FactoryBesideMe() {
    // The address of a function in this module identifies the module's own file; "/a/b/service"
    // gives the folder "/a/b", where the factory is looked up by full path.
    const std::u16string self = plat::GetModuleFileName(plat::ModuleFromAddress(reinterpret_cast<const void*>(&CreateService)));
    const std::u16string folder = self.substr(0, self.rfind(u'/'));
    return plat::GetModuleHandle((folder + u"/" + kQelFactoryModuleName).c_str());
}

bool RegisterWhileLoading() {
    plat::HMODULE factory = FactoryBesideMe();
    // Without the factory or its two exports nothing is registered, and the false result stays
    // readable through FwTestServiceRegistered.
    if (!factory)
        return false;
    auto reg = reinterpret_cast<QelRegisterInterfaceFunction>(plat::GetProcAddress(factory, "QelRegisterInterface"));
    auto create = reinterpret_cast<QelCreateObjectFunction>(plat::GetProcAddress(factory, "QelCreateObject"));
    if (!reg || !create)
        return false;
    reg(kTestServiceId, kQelRegisterCreator | kQelRegisterSingleton, &CreateService);
    QelObject* none = nullptr;
    create(kUnknownDuringLoadId, &none, nullptr);
    return true;
}

const bool g_registered = RegisterWhileLoading();

} // namespace

// C linkage keeps the names unmangled, so that they can be looked up by plain name.
extern "C" QUELVA_EXPORT int FwTestServiceCreations() { return g_creations.load(); }
extern "C" QUELVA_EXPORT int FwTestServiceReferences() { return g_references.load(); }
extern "C" QUELVA_EXPORT bool FwTestServiceRegistered() { return g_registered; }
