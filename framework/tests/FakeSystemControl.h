// A system-control service for the tests: registers framework threads and hands them one shared,
// manual-reset stop event.
#pragma once
#include "interfaces/QelSystemControl.h"

#include <mutex>
#include <set>

// Stands in for the system-control service and does real work only for thread registration; the
// remaining operations return fixed answers. A thread registers its ID, receives the shared stop
// event and later unregisters, while tests read the bookkeeping through GetRegisteredThreadCount
// and IsRegistered. There is one instance per process, so registrations and the state of the event
// carry over from test to test.
class FakeSystemControl : public QelSystemControl {
public:
    static FakeSystemControl& Instance();

    plat::HRESULT QueryInterface(const plat::IID&, void** out) override;
    // Constant counts: references do not govern the lifetime of this object.
    plat::ULONG AddRef() override { return 2; }
    plat::ULONG Release() override { return 1; }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return kQelSystemControlId; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR* out) override;

    plat::HRESULT SetMainWindow(void*, plat::DWORD, plat::DWORD) override { return plat::S_OK; }
    bool IsEmbeddedPlatform() override { return false; }
    bool IsGradeSelectionEnabled() override { return false; }
    plat::HRESULT ShutdownSystem() override { return plat::S_OK; }
    plat::HANDLE RegisterThread(plat::DWORD threadId) override;
    plat::HRESULT UnregisterThread(plat::DWORD threadId) override;
    plat::HRESULT StartLogger(int) override { return plat::S_OK; }
    plat::HRESULT StartSystem(int) override { return plat::S_OK; }
    plat::HRESULT CreateBuiltInUI(const char16_t*, void*, const char16_t*, int, QelObject** out) override {
        if (out)
            *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::HRESULT RegisterUI(QelObject*, const char16_t*) override { return plat::S_OK; }
    plat::HRESULT ShowMessage(const char16_t*) override { return plat::S_OK; }
    plat::HRESULT GetSystemInterface(QelSystem** out) override;
    bool IsBeamRangeGradingEnabled() override { return false; }
    bool HasEightFilters() override { return false; }
    bool IsOptionEnabled(int) override { return false; }
    int GetStartFlags() override { return 0; }
    bool IsSystemRunning() override { return false; }
    int GetRegisteredThreadCount() override;

    bool IsRegistered(plat::DWORD threadId);
    // The same handle RegisterThread returns. It is manual-reset, so setting it reaches all
    // registered threads and lasts until it is reset.
    plat::HANDLE StopHandle() const { return stop_; }

private:
    FakeSystemControl();

    plat::HANDLE stop_;
    std::mutex lock_;
    // A multiset, so repeated registrations of one ID are counted and must each be undone.
    std::multiset<plat::DWORD> threads_;
};
