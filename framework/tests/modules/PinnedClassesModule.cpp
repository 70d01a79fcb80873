// Test fixture module: registers one class while it loads, through the ordinary factory client.
#include "TestIds.h"
#include "framework/FactoryClient.h"
#include "framework/TrivialBaseImpl.h"

namespace {

class PinnedObject : public TrivialBaseImpl<QelObject> {
public:
    const char16_t* GetID() override { return kPinnedClassId; }
    // One owner: whoever created it gives it back.
    plat::ULONG Release() override {
        delete this;
        return 0;
    }
};

plat::HRESULT CreatePinned(QelObject** out) {
    *out = new PinnedObject();
    return plat::S_OK;
}

const plat::HRESULT g_registered = QelRegisterInterfaceClient(kPinnedClassId, kQelRegisterCreator, &CreatePinned);

} // namespace
