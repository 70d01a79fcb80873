// The tests' system-control service, registered with the factory as a singleton before any test runs.
#include "FakeSystemControl.h"

#include "framework/FactoryClient.h"

// Keeps the single system-control object and offers it to the factory. A static initialiser
// registers a creator that returns Instance(), so the service can be found before main starts the
// tests. The object is made on first use and never deleted, so threads may still use it while the
// process shuts down. Registration changes go through one lock, and every registering thread gets
// the same stop event.
FakeSystemControl& FakeSystemControl::Instance() {
    static FakeSystemControl* control = new FakeSystemControl();
    return *control;
}

FakeSystemControl::FakeSystemControl() : stop_(plat::CreateEvent(true, false)) {}

plat::HRESULT FakeSystemControl::QueryInterface(const plat::IID&, void** out) {
    if (out)
        *out = nullptr;
    return plat::E_NOTIMPL;
}

plat::HRESULT FakeSystemControl::GetIDString(plat::BSTR* out) {
    if (!out)
        return plat::E_POINTER;
    *out = plat::SysAllocString(GetID());
    return plat::S_OK;
}

plat::HRESULT FakeSystemControl::GetSystemInterface(QelSystem** out) {
    if (out)
        *out = nullptr;
    return plat::E_NOTIMPL;
}

plat::HANDLE FakeSystemControl::RegisterThread(plat::DWORD threadId) {
    std::lock_guard<std::mutex> guard(lock_);
    threads_.insert(threadId);
    return stop_;
}

plat::HRESULT FakeSystemControl::UnregisterThread(plat::DWORD threadId) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = threads_.find(threadId);
    if (it == threads_.end())
        return plat::E_INVALIDARG;
    // Erasing by iterator removes one entry only: an ID registered twice is still registered after
    // one call. Erasing by value would drop both.
    threads_.erase(it);
    return plat::S_OK;
}

int FakeSystemControl::GetRegisteredThreadCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(threads_.size());
}

bool FakeSystemControl::IsRegistered(plat::DWORD threadId) {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_.count(threadId) != 0;
}

namespace {

// No AddRef is needed, as the object's reference counts are fixed.
plat::HRESULT CreateFakeSystemControl(QelObject** out) {
    *out = &FakeSystemControl::Instance();
    return plat::S_OK;
}

const plat::HRESULT g_registered = QelRegisterInterfaceClient(
    kQelSystemControlId, kQelRegisterCreator | kQelRegisterSingleton, &CreateFakeSystemControl);

} // namespace
