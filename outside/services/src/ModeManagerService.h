// The mode manager: the mode list, each mode's methods, and the current mode. Mode changes are
// stored at once and announced on the event hub (ModeChangedEvent, then SystemStateChangedEvent);
// a change of the methods raises the mode-page event with the new mode collection.
// It also answers the select-mode messages the UI posts on the hub.
#pragma once
#include "ModeStore.h"
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelModeManager.h"
#include <functional>
#include <memory>
#include <mutex>

class ModeManagerService final : public ServiceObject<QelModeManager> {
public:
    explicit ModeManagerService(ServiceContextPtr context);

    plat::HRESULT GetModeEx(QelMode** out, int modeId, int methodIndex) override;
    plat::HRESULT GetCurrentMode(QelMode** out) override;
    plat::HRESULT GetSelectedMode(QelMode** out) override;
    plat::HRESULT GetModeCollection(QelModeCollection** out) override;
    plat::HRESULT GetModeList(int modeId, QelMethodList** out) override;
    plat::HRESULT GetAllModes(std::vector<int>& modeIds) override;
    std::u16string GetModeName(int modeId) override;
    QelMethodHandle FindMethod(int modeId, const char16_t* name) override;
    plat::HRESULT CreateMethod(QelMode** out, int modeId, const char16_t* name, int flag) override;
    plat::HRESULT DeleteMethod(int modeId, QelMethodHandle method) override;
    plat::HRESULT RenameMethod(int modeId, QelMethodHandle method, const char16_t* newName) override;
    plat::HRESULT SelectMethod(int modeId, QelMethodHandle method) override;
    plat::HRESULT SetCurrentMode(int modeId, int methodIndex) override;
    plat::HRESULT ActivateMethod(int modeId, QelMethodHandle method) override;

    // Changes one mode of the store under its lock and stores the file when edit answers true;
    // E_INVALIDARG for an unknown mode or when edit refuses.
    plat::HRESULT EditMode(int modeId, const std::function<bool(ModeStore::Mode&)>& edit);

    // The problem met when the mode file was loaded (empty when none).
    std::u16string LoadProblem();

private:
    ~ModeManagerService() override;
    // Loads the store on first use and subscribes to the select-mode messages.
    std::shared_ptr<ModeStore> Store();
    static void OnSelectModeMessage(void* owner, QelObject* event);
    // The method-list changes; each public one announces a success with the mode-page event.
    plat::HRESULT AddMethod(QelMode** out, int modeId, const char16_t* name, int flag);
    plat::HRESULT RemoveMethod(int modeId, QelMethodHandle method);
    plat::HRESULT ChangeMethodName(int modeId, QelMethodHandle method, const char16_t* newName);
    plat::HRESULT AnnounceIfChanged(plat::HRESULT result);
    // Makes the method current, stores the change and posts the two events.
    plat::HRESULT Select(int modeId, QelMethodHandle method);

    ServiceContextPtr context_;
    std::once_flag loaded_;
    std::shared_ptr<ModeStore> store_;
    std::u16string loadProblem_;
    QelPtr<QelEventHub> hub_;
    // Serialises selections, so their events go out in the order the changes were made.
    std::mutex selectMutex_;
};
