// The factory module's two exports.
#include "ObjectFactory.h"

namespace {
// Static holders in other modules release singletons during exit, so the factory never unloads.
const bool g_pinned = (ObjectFactory::PinSelf(), true);
} // namespace

extern "C" QUELVA_EXPORT plat::HRESULT QelCreateObject(const char16_t* id, QelObject** out, QelCreatorFunction) {
    return ObjectFactory::Instance().Create(id, out);
}

extern "C" QUELVA_EXPORT plat::HRESULT QelRegisterInterface(const char16_t* id, int flags,
                                                           QelCreatorFunction creator) {
    return ObjectFactory::Instance().Register(id, flags, creator);
}
