// Modes, methods and the current mode.
#include "ModeManagerService.h"
#include "ProfileFiles.h"
#include "MethodList.h"
#include "ModeChangedEvent.h"
#include "ModeListChangedEvent.h"
#include "ModeCollection.h"
#include "ModeObject.h"
#include "SystemStateChangedEvent.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelResults.h"
#include "platform/Text.h"

// Serves mode queries and edits from one shared ModeStore, which Store() loads on first use.
// Lookups and changes run under the store's mutex, and callers receive ModeObjects or snapshots of
// ids and handles rather than pointers into the store. Public list edits call a private helper
// that saves, then announce the change once its lock is released. Selections go through Select,
// which takes selectMutex_ before the store's mutex; keep that order. EditMode, and ActivateMethod
// through it, save without posting an event.
ModeManagerService::ModeManagerService(ServiceContextPtr context)
    : ServiceObject(kQelModeManagerId), context_(std::move(context)) {}

// The hub holds a raw pointer to this object as the handler's owner, so it must be withdrawn
// before the object goes. hub_ is null if the store was never used.
ModeManagerService::~ModeManagerService() {
    if (hub_) hub_->UnsubscribeAll(this);
}

// Concurrent first callers wait in call_once until loading and subscribing are done. A failed load
// still publishes the store, so callers get a non-null pointer and meet the problem as modes not
// found.
std::shared_ptr<ModeStore> ModeManagerService::Store() {
    std::call_once(loaded_, [this] {
        auto store = std::make_shared<ModeStore>();
        store->services = context_;
        if (!store->Load(profile::ModesFile(*context_), loadProblem_)) loadProblem_ = u"no modes: " + loadProblem_;
        store_ = std::move(store);
        if (!loadProblem_.empty()) {
            if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
                reporter->ReportError(-1, loadProblem_.c_str(), kSeverityError, kQelModeManagerId, 0);
        }
        // hub_ is set only here, so code that posts must have gone through Store() first. Both
        // messages share one handler because both end in selecting a mode.
        hub_ = context_->Get<QelEventHub>(kQelEventHubId);
        if (hub_) {
            hub_->Subscribe(kSelectModeMessageId, this, &ModeManagerService::OnSelectModeMessage, 1);
            hub_->Subscribe(kModeRefreshMessageId, this, &ModeManagerService::OnSelectModeMessage, 1);
        }
    });
    return store_;
}

std::u16string ModeManagerService::LoadProblem() {
    // Forces the load; the text is written only inside call_once, so it can be read afterwards
    // without a lock.
    Store();
    return loadProblem_;
}

void ModeManagerService::OnSelectModeMessage(void* owner, QelObject* event) {
    auto* self = static_cast<ModeManagerService*>(owner);
    plat::VARIANT v;
    // Stays -1 when the message carries no readable ModeId, which SetCurrentMode takes as a
    // request to select the current mode again.
    int modeId = -1;
    if (plat::Succeeded(static_cast<QelEvent*>(event)->GetProperty(u"ModeId", &v))) {
        plat::Variant value(v);
        std::int32_t n = -1;
        if (value.ToInt(n)) modeId = n;
    }
    plat::VariantClear(&v);
    self->SetCurrentMode(modeId, -1);
}

plat::HRESULT ModeManagerService::GetModeEx(QelMode** out, int modeId, int methodIndex) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    if (!mode) return plat::E_INVALIDARG;
    // A negative methodIndex means the active method. With three methods, 0 to 2 pick one and 3 is
    // refused.
    QelMethodHandle handle = mode->active;
    if (methodIndex >= 0) {
        if (methodIndex >= static_cast<int>(mode->methods.size())) return plat::E_INVALIDARG;
        handle = mode->methods[static_cast<std::size_t>(methodIndex)].handle;
    }
    *out = new ModeObject(store, modeId, handle);
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::GetCurrentMode(QelMode** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(store->CurrentModeId());
    // S_FALSE counts as success, so callers must also test the returned pointer for null.
    if (!mode) return plat::S_FALSE;
    *out = new ModeObject(store, mode->id, mode->active);
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::GetSelectedMode(QelMode** out) {
    return GetCurrentMode(out);
}

plat::HRESULT ModeManagerService::GetModeCollection(QelModeCollection** out) {
    if (!out) return plat::E_POINTER;
    std::vector<int> ids;
    // Copies the ids and releases the store's mutex before the collection is built. A mode that
    // vanishes later shows up as QEL_E_GONE from the collection's GetItem.
    GetAllModes(ids);
    *out = new ModeCollection(Store(), std::move(ids));
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::GetModeList(int modeId, QelMethodList** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    if (!mode) return plat::E_INVALIDARG;
    // Handles are copied, so methods added or deleted later do not alter a list already handed
    // out.
    std::vector<QelMethodHandle> handles;
    for (const auto& m : mode->methods)
        handles.push_back(m.handle);
    *out = new MethodList(store, modeId, std::move(handles));
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::GetAllModes(std::vector<int>& modeIds) {
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    modeIds.clear();
    for (const auto& m : store->Modes())
        modeIds.push_back(m.id);
    return plat::S_OK;
}

std::u16string ModeManagerService::GetModeName(int modeId) {
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    return mode ? mode->title : std::u16string();
}

QelMethodHandle ModeManagerService::FindMethod(int modeId, const char16_t* name) {
    // 0 is the answer for a null name, an unknown mode and an unmatched name alike; matching
    // ignores case.
    if (!name) return 0;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    if (!mode) return 0;
    for (const auto& m : mode->methods)
        if (plat::EqualsNoCase(m.name, name)) return m.handle;
    return 0;
}

plat::HRESULT ModeManagerService::CreateMethod(QelMode** out, int modeId, const char16_t* name, int flag) {
    // AddMethod has returned and dropped the store's mutex before the announcement runs, which
    // needs that mutex again to list the modes.
    return AnnounceIfChanged(AddMethod(out, modeId, name, flag));
}

// Names are trimmed and must be unique within the mode regardless of case, so " Soil " is refused
// when "soil" exists.
plat::HRESULT ModeManagerService::AddMethod(QelMode** out, int modeId, const char16_t* name, int flag) {
    if (out) *out = nullptr;
    const std::u16string trimmed = plat::Trim(name ? name : u"");
    if (trimmed.empty()) return plat::E_INVALIDARG;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    if (!mode) return plat::E_INVALIDARG;
    for (const auto& m : mode->methods)
        if (plat::EqualsNoCase(m.name, trimmed)) return QEL_E_ALREADY_EXISTS;
    ModeStore::Method method;
    // Flag 1 starts from a copy of the active method; other values start from a default one.
    // Handle and name are overwritten next, so the copy never shares its source's identity.
    if (flag == 1 && mode->ActiveMethod()) method = *mode->ActiveMethod();
    method.handle = store->NewHandle(*mode);
    method.name = trimmed;
    mode->methods.push_back(std::move(method));
    const QelMethodHandle handle = mode->methods.back().handle;
    if (!store->Save()) return plat::E_FAIL;
    if (out) *out = new ModeObject(store, modeId, handle);
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::AnnounceIfChanged(plat::HRESULT result) {
    // Only an exact S_OK is announced; any other result passes through without an event.
    if (result != plat::S_OK || !hub_) return result;
    QelPtr<QelModeCollection> modes;
    GetModeCollection(modes.Out());
    auto* changed = new ModeListChangedEvent(modes.Get());
    hub_->Post(changed, 1, 0);
    changed->Release();
    return result;
}

plat::HRESULT ModeManagerService::DeleteMethod(int modeId, QelMethodHandle method) {
    return AnnounceIfChanged(RemoveMethod(modeId, method));
}

plat::HRESULT ModeManagerService::RemoveMethod(int modeId, QelMethodHandle method) {
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    if (!mode || !mode->FindMethod(method)) return plat::E_INVALIDARG;
    // A mode keeps at least one method, which is also what makes front() valid below.
    if (mode->methods.size() == 1) return plat::E_ACCESSDENIED;
    std::erase_if(mode->methods, [&](const ModeStore::Method& m) { return m.handle == method; });
    // Deleting the active method moves the role to the first one left: with handles 4, 7, 9 and 7
    // active, deleting 7 activates 4.
    if (mode->active == method) mode->active = mode->methods.front().handle;
    return store->Save() ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT ModeManagerService::RenameMethod(int modeId, QelMethodHandle method, const char16_t* newName) {
    return AnnounceIfChanged(ChangeMethodName(modeId, method, newName));
}

plat::HRESULT ModeManagerService::ChangeMethodName(int modeId, QelMethodHandle method, const char16_t* newName) {
    const std::u16string trimmed = plat::Trim(newName ? newName : u"");
    if (trimmed.empty()) return plat::E_INVALIDARG;
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    ModeStore::Method* target = mode ? mode->FindMethod(method) : nullptr;
    if (!target) return plat::E_INVALIDARG;
    // The method itself is left out of the comparison, so a change of case alone, such as soil to
    // Soil, is accepted.
    for (const auto& m : mode->methods)
        if (m.handle != method && plat::EqualsNoCase(m.name, trimmed)) return QEL_E_ALREADY_EXISTS;
    target->name = trimmed;
    return store->Save() ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT ModeManagerService::Select(int modeId, QelMethodHandle method) {
    auto store = Store();
    // Held until both events are posted, so two threads selecting at once can't post in the
    // opposite order to their changes.
    std::lock_guard selecting(selectMutex_);
    QelPtr<QelMode> current;
    {
        std::lock_guard lock(store->Mutex());
        ModeStore::Mode* mode = store->FindMode(modeId);
        if (!mode || !mode->FindMethod(method)) return plat::E_INVALIDARG;
        // The UI selects the current mode again at every start: that changes nothing to store.
        const bool changed = mode->active != method || store->CurrentModeId() != modeId;
        mode->active = method;
        store->SetCurrentModeId(modeId);
        if (changed && !store->Save()) return plat::E_FAIL;
        // Adopt takes over the new object's first reference; adding another would leak it.
        current = QelPtr<QelMode>::Adopt(new ModeObject(store, modeId, method));
    }
    // Posted with the store's mutex released, and also when the selection was already current, so
    // listeners refresh on a repeated selection.
    if (hub_) {
        auto* changed = new ModeChangedEvent(modeId, current.Get());
        hub_->Post(changed, 1, 0);
        changed->Release();
        auto* state = new SystemStateChangedEvent(0);
        hub_->Post(state, 1, 0);
        state->Release();
    }
    return plat::S_OK;
}

plat::HRESULT ModeManagerService::SelectMethod(int modeId, QelMethodHandle method) {
    return Select(modeId, method);
}

plat::HRESULT ModeManagerService::SetCurrentMode(int modeId, int methodIndex) {
    auto store = Store();
    QelMethodHandle handle = 0;
    {
        std::lock_guard lock(store->Mutex());
        // -1 resolves to the current mode if it still exists, otherwise to the first mode. With no
        // modes it remains -1 and the lookup below fails.
        if (modeId == -1) {
            modeId = store->FindMode(store->CurrentModeId()) ? store->CurrentModeId()
                     : store->Modes().empty()                ? -1
                                                             : store->Modes().front().id;
        }
        ModeStore::Mode* mode = store->FindMode(modeId);
        if (!mode) return plat::E_INVALIDARG;
        if (methodIndex < 0) {
            handle = mode->active;
        } else if (methodIndex < static_cast<int>(mode->methods.size())) {
            handle = mode->methods[static_cast<std::size_t>(methodIndex)].handle;
        } else {
            return plat::E_INVALIDARG;
        }
    }
    // The lock is dropped first because Select takes selectMutex_ before the store's mutex. The
    // method may be deleted in between, so Select checks the handle again.
    return Select(modeId, handle);
}

// Changes which method the mode will use without making that mode current.
plat::HRESULT ModeManagerService::ActivateMethod(int modeId, QelMethodHandle method) {
    return EditMode(modeId, [method](ModeStore::Mode& mode) {
        if (!mode.FindMethod(method)) return false;
        mode.active = method;
        return true;
    });
}

plat::HRESULT ModeManagerService::EditMode(int modeId, const std::function<bool(ModeStore::Mode&)>& edit) {
    auto store = Store();
    std::lock_guard lock(store->Mutex());
    ModeStore::Mode* mode = store->FindMode(modeId);
    // edit runs under the store's mutex and its reference must not be kept. Refusing skips the
    // save but undoes nothing, so edit has to decide before it changes the mode, as ActivateMethod
    // does.
    if (!mode || !edit(*mode)) return plat::E_INVALIDARG;
    return store->Save() ? plat::S_OK : plat::E_FAIL;
}
