// Scripted services shared by the shell's tests: a recording event hub (it keeps the callbacks
// so tests can deliver events), user messages, an instrument whose simulation flag tests set,
// events with named values, and their one-time registration with the factory.
#pragma once
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/TrivialBaseImpl.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelMessages.h"
#include "platform/Com.h"
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace shellfakes {

// Adds a thread-safe reference count to an interface implementation. A subclass must be created
// with new, because the last Release deletes the object.
template <typename Interface>
class Counted : public TrivialBaseImpl<Interface> {
public:
    // Pre-increment on the atomic returns the new count, so the result is right even when other
    // threads change it at the same time.
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override {
        // The new count is kept in a local because refs_ must not be read once the object is
        // deleted. For example, new gives 1, AddRef gives 2, then two Release calls give 1 and 0,
        // and the second one deletes.
        const plat::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at 1: whoever creates the object already owns a reference and must release it without
    // calling AddRef first.
    std::atomic<plat::ULONG> refs_{1};
};

// An event of any class ID whose values live in a map.
template <typename Interface = QelEvent>
class NamedEvent : public Counted<Interface> {
public:
    explicit NamedEvent(std::u16string id) : id_(std::move(id)) {}
    // The pointer refers to id_, which is set only in the constructor, so it needs no lock and
    // stays valid as long as the event does.
    const char16_t* GetID() override { return id_.c_str(); }
    plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) override {
        std::lock_guard lock(mutex_);
        // A null name is replaced before the lookup because a std::u16string cannot be built from
        // a null pointer. SetProperty makes the same substitution, so both reach the same entry.
        auto it = values_.find(name ? name : u"");
        // An unknown name and a null out both give E_INVALIDARG, and out is left untouched.
        if (it == values_.end() || !out) return plat::E_INVALIDARG;
        // The copy is made while the lock is held, so a SetProperty on another thread cannot
        // replace the value halfway through.
        return plat::VariantCopy(out, &it->second);
    }
    plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) override {
        std::lock_guard lock(mutex_);
        // Adds the name or overwrites its earlier value; the last write wins.
        values_[name ? name : u""] = plat::Variant(value);
        return plat::S_OK;
    }
    // Returns the event so that calls can be chained when a test fills in several values. The
    // dropped result is S_OK for the SetProperty above.
    NamedEvent& Set(const char16_t* name, const plat::Variant& value) {
        SetProperty(name, value);
        return *this;
    }

private:
    std::u16string id_;
    std::mutex mutex_;
    std::map<std::u16string, plat::Variant> values_;
};

// An analysis result with named values and no elements: what the main dialog's result handling
// and the live results view read of it.
class FakeAnalysisResult : public NamedEvent<QelAnalysisResult> {
public:
    FakeAnalysisResult() : NamedEvent<QelAnalysisResult>(kAnalysisResultEventId) {}
    // Stays -1 whatever SetRecordId is given, since that setter discards its argument.
    int GetRecordId() override { return -1; }
    void SetRecordId(int) override {}
    std::u16string GetName() override { return Text(u"Name"); }
    // Writes the same "Name" entry that GetName and GetDisplayName read, so a name set here or
    // through Set shows up in both. The first argument is ignored.
    void SetName(int, const char16_t* name) override { SetProperty(u"Name", plat::Variant::FromString(name ? name : u"")); }
    std::u16string GetDisplayName() override { return GetName(); }
    // Allocates a new string on each call, which the caller must free with SysFreeString. Without
    // a "TestId" value the string is empty and the call still succeeds.
    plat::HRESULT GetTestId(plat::BSTR* out) override {
        *out = plat::SysAllocString(Text(u"TestId").c_str());
        return plat::S_OK;
    }
    int GetTestIdFlag() override { return 0; }
    plat::SYSTEMTIME GetTestDate() override { return {}; }
    // Driven by the "Detailed" value: absent or 0 means false, any other number means true.
    bool IsDetailed() override { return Int(u"Detailed") != 0; }
    int GetModeId() override { return Int(u"ModeId"); }
    std::u16string GetModeName() override { return {}; }
    // Clears the output before failing, so a caller that ignores the result sees null and not a
    // stale pointer.
    plat::HRESULT GetMode(QelMode** out) override {
        *out = nullptr;
        return plat::E_FAIL;
    }
    plat::HRESULT GetMethodName(plat::BSTR* out) override {
        *out = plat::SysAllocString(u"");
        return plat::S_OK;
    }
    plat::HRESULT GetUnitText(plat::BSTR* out) override {
        *out = plat::SysAllocString(u"");
        return plat::S_OK;
    }
    std::u16string GetBeamName() override { return {}; }
    float GetTestTime() override { return 0.0f; }
    int GetAnalysisTimeMs() override { return 0; }
    int GetStatus() override { return kResultStatusOk; }
    std::u16string GetStatusText() override { return {}; }
    // Matches GetElementList, which fails with a null list: a caller that loops over the count
    // never asks for an element.
    int GetElementCount() override { return 0; }
    plat::HRESULT GetElementList(QelElementList** out) override {
        *out = nullptr;
        return plat::E_FAIL;
    }
    std::u16string GetInfoFieldValue(int) override { return {}; }
    plat::HRESULT GetInfoFieldName(int, plat::BSTR* out) override {
        *out = plat::SysAllocString(u"");
        return plat::S_OK;
    }
    plat::HRESULT SetInfoField(int, const char16_t*, const char16_t*) override { return plat::S_OK; }
    bool HasGradeMatch() override { return false; }
    double GetMatchValue(int) override { return 0.0; }
    std::u16string GetMatchGradeName(int) override { return {}; }
    void SetMatchValue(int, double) override {}
    void SetMatchGradeName(int, const char16_t*) override {}
    float GetMatchLimit() override { return 0.0f; }
    plat::HRESULT GetGradeCompareText(plat::BSTR* out) override {
        *out = plat::SysAllocString(u"");
        return plat::S_OK;
    }
    bool HasCertificateMatch() override { return false; }
    bool IsCertificateMatchPassed() override { return false; }
    bool HasPassFailResult() override { return false; }
    bool IsPassFailPassed() override { return false; }
    std::u16string GetPassFailGradeName() override { return {}; }
    double GetPassFailValue() override { return 0.0; }
    bool HasMaterialClassification() override { return false; }
    int GetMaterialClass() override { return 0; }
    int GetClassificationStatus() override { return 0; }
    bool HasScreeningResult() override { return false; }
    bool IsPossibleGoldPlating() override { return false; }
    bool HasLeadPaintResult() override { return false; }
    int GetLeadPaintClass() override { return 0; }
    float GetLeadPaintValue() override { return 0.0f; }
    float GetLeadPaintError() override { return 0.0f; }
    int GetSurfaceBulkState() override { return 0; }
    float GetArea() override { return -1.0f; }
    double GetMoistureValue() override { return 0.0; }
    // Fills all four outputs with -1 and reports success, so every pointer must be valid.
    plat::HRESULT GetSummedValues(int* a, int* b, int* c, int* d) override {
        *a = *b = *c = *d = -1;
        return plat::S_OK;
    }
    plat::HRESULT GetResultValue(int, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    int GetSpectrumCount() override { return 0; }
    plat::HRESULT GetSpectrum(int, QelSpectrumData**) override { return plat::E_INVALIDARG; }
    void SetIdentity(int, const char16_t*, const char16_t*, const char16_t*, int, const plat::SYSTEMTIME&) override {}
    void SetStatus(int, const char16_t*) override {}
    void SetMeasurement(const char16_t*, float, int, bool) override {}
    // Refuses the data, which keeps the element count at 0; AddSpectrum does the same for spectra.
    plat::HRESULT SetElements(const ElementResultRow*, int, const double*) override { return plat::E_NOTIMPL; }
    plat::HRESULT AddSpectrum(QelSpectrumData*) override { return plat::E_NOTIMPL; }

private:
    // Reads a named value as text. GetProperty locks only while it copies into v, so the
    // conversion runs on a private copy without the mutex. A name that was never set gives an
    // empty string.
    std::u16string Text(const char16_t* name) {
        plat::Variant v;
        std::u16string out;
        if (SUCCEEDED(GetProperty(name, &v))) v.ToString(out);
        return out;
    }
    // Numeric counterpart of Text: a name that was never set gives 0.
    int Int(const char16_t* name) {
        plat::Variant v;
        std::int32_t out = 0;
        if (SUCCEEDED(GetProperty(name, &v))) v.ToInt(out);
        return out;
    }
};

// Status and progress are fixed at construction and come back only through their getters. Text and
// source go into the value map, so they are read with GetProperty.
class FakeStatusEvent : public NamedEvent<QelSystemStatusEvent> {
public:
    FakeStatusEvent(plat::DWORD status, int progress, const char16_t* text = u"", const char16_t* source = u"")
        : NamedEvent(kSystemStatusEventId), status_(status), progress_(progress) {
        Set(u"Text", plat::Variant::FromString(text));
        Set(u"SourceId", plat::Variant::FromString(source));
    }
    plat::DWORD GetStatusWord() override { return status_; }
    int GetProgress() override { return progress_; }

private:
    plat::DWORD status_;
    int progress_;
};

// Keeps code and text in public fields, which FakeHub::Post reads directly. Named properties are
// not stored: SetProperty accepts and drops them, and GetProperty fails.
class FakeUserMessage : public Counted<QelUserMessage> {
public:
    const char16_t* GetID() override { return kUserMessageId; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::S_OK; }
    int GetCode() override { return code; }
    void SetCode(int c) override { code = c; }
    std::u16string GetText() override { return text; }
    void SetText(const char16_t* t) override { text = t ? t : u""; }
    // Remains -1 until SetCode is called, which marks a message whose code was never set.
    int code = -1;
    std::u16string text;
};

// One mutex guards the three lists, while the main window pointer is atomic and needs no lock.
// Posting only records; callbacks run when a test calls Deliver.
class FakeHub : public TrivialBaseImpl<QelEventHub> {
public:
    struct Subscription {
        std::u16string id;
        void* owner;
        QelEventCallback callback;
    };
    plat::HRESULT Subscribe(const char16_t* id, void* owner, QelEventCallback callback, int) override {
        // Every call is recorded, so tests see repeated subscriptions.
        std::lock_guard lock(mutex);
        // The ID text is copied into the entry, so the caller's buffer may go away afterwards. The
        // last argument is not recorded.
        subscriptions.push_back({id, owner, callback});
        return plat::S_OK;
    }
    plat::HRESULT Unsubscribe(const char16_t* id, void* owner) override {
        std::lock_guard lock(mutex);
        // Removes every entry with this owner and ID, so one call undoes repeated subscriptions.
        // Finding none still returns S_OK.
        std::erase_if(subscriptions, [&](const Subscription& s) { return s.owner == owner && s.id == id; });
        return plat::S_OK;
    }
    plat::HRESULT UnsubscribeAll(void* owner) override {
        std::lock_guard lock(mutex);
        std::erase_if(subscriptions, [owner](const Subscription& s) { return s.owner == owner; });
        return plat::S_OK;
    }
    // Counts entries, not distinct IDs: an owner that subscribed twice to one event counts as 2.
    std::size_t SubscriptionsOf(void* owner) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(subscriptions.begin(), subscriptions.end(),
                                                      [owner](const Subscription& s) { return s.owner == owner; }));
    }
    std::size_t SubscriptionsTo(const char16_t* id) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(subscriptions.begin(), subscriptions.end(),
                                                      [id](const Subscription& s) { return s.id == id; }));
    }
    // Delivers the event to every subscriber of its ID on the calling thread.
    void Deliver(QelObject* event) {
        // Matching entries are copied first so that the callbacks can run after the lock is
        // released.
        std::vector<Subscription> targets;
        {
            std::lock_guard lock(mutex);
            // A null event, or one without an ID, matches nothing, so no callback runs.
            for (const Subscription& s : subscriptions)
                if (event && event->GetID() && s.id == event->GetID()) targets.push_back(s);
        }
        // Runs without the mutex, which is not recursive, so a callback may subscribe, unsubscribe
        // or post. Targets are fixed by then: an entry added during delivery waits for the next
        // one, and an entry removed is still called in this one.
        for (const Subscription& s : targets) s.callback(s.owner, event);
    }
    plat::HRESULT Post(QelObject* event, int, int) override {
        std::lock_guard lock(mutex);
        if (event && event->GetID() && std::u16string_view(event->GetID()) == kUserMessageId) {
            // Relies on every object with the user message ID being a FakeUserMessage, the type
            // RegisterShellFakes registers under that ID.
            auto* m = static_cast<FakeUserMessage*>(event);
            // Code and text are copied, so no reference is kept and the sender may release the
            // message at once.
            messages.push_back({m->code, m->text});
        } else if (event) {
            // The list holds its own reference, so the object outlives the sender's Release until
            // TakePosted hands it over.
            event->AddRef();
            posted.push_back(event);
        }
        return plat::S_OK;
    }
    // The objects posted other than user messages (a reference each; the caller releases).
    std::vector<QelObject*> TakePosted() {
        std::lock_guard lock(mutex);
        // Swaps in an empty list, so each reference is handed out once: after two posts the first
        // call returns two objects and the next returns none.
        return std::exchange(posted, {});
    }
    // Drops only the recorded user messages; posted objects and subscriptions stay.
    void ClearMessages() {
        std::lock_guard lock(mutex);
        messages.clear();
    }
    // Returns a copy, so a test can examine it while other threads go on posting.
    std::vector<std::pair<int, std::u16string>> Messages() {
        std::lock_guard lock(mutex);
        return messages;
    }
    plat::HRESULT RaiseEvent(const char16_t*, int) override { return plat::S_OK; }
    plat::HRESULT SetMainWindow(void* window) override {
        mainWindow = window;
        return plat::S_OK;
    }
    void* GetMainWindow() override { return mainWindow; }
    plat::HRESULT Flush(plat::DWORD) override { return plat::S_OK; }

    std::mutex mutex;
    std::vector<Subscription> subscriptions;
    std::vector<std::pair<int, std::u16string>> messages;
    std::vector<QelObject*> posted;
    std::atomic<void*> mainWindow{nullptr};
};

// Reports fixed idle values apart from the simulation flag, which is atomic so that a test can
// switch it while another thread reads it.
class FakeInstrument : public TrivialBaseImpl<QelInstrument> {
public:
    bool IsSimulated() override { return simulated; }
    std::u16string GetSerialNumber() override { return {}; }
    plat::DWORD GetStatusFlags() override { return 0; }
    unsigned GetVacuumPressure() override { return kNoVacuumReading; }
    plat::HRESULT AnnounceInfo() override { return plat::E_NOTIMPL; }
    std::atomic<bool> simulated{false};
};

// Created on first use and never deleted, so it remains valid during static destruction at exit.
// All tests in a process share it, and recorded messages and subscriptions carry over from one
// test to the next unless removed.
inline FakeHub& Hub() {
    static FakeHub* hub = new FakeHub;
    return *hub;
}

// Shared and never deleted in the same way as the hub, so a simulated flag set by one test stays
// set for later ones.
inline FakeInstrument& Instrument() {
    static FakeInstrument* instrument = new FakeInstrument;
    return *instrument;
}

// Registers the hub, the user message and the instrument once per process.
inline void RegisterShellFakes() {
    // The initializer of a function-local static runs once, even with concurrent callers, so each
    // test can call this function freely without registering twice.
    static const bool done = []() {
        // The creator hands out the object that Hub() returns, so code that asks the factory and
        // tests that call Hub() work on the same lists.
        QelRegisterInterfaceClient(kQelEventHubId, kQelRegisterCreator | kQelRegisterSingleton,
                                   [](QelObject** out) -> plat::HRESULT {
                                       *out = &Hub();
                                       return 0;
                                   });
        // Registered without the singleton flag: each creation makes a new message whose initial
        // reference belongs to the receiver.
        QelRegisterInterfaceClient(kUserMessageId, kQelRegisterCreator, [](QelObject** out) -> plat::HRESULT {
            *out = new FakeUserMessage;
            return 0;
        });
        // Shares the object behind Instrument(), so setting its simulated flag in a test also
        // affects code that got the instrument from the factory.
        QelRegisterInterfaceClient(kQelInstrumentId, kQelRegisterCreator | kQelRegisterSingleton,
                                   [](QelObject** out) -> plat::HRESULT {
                                       *out = &Instrument();
                                       return 0;
                                   });
        return true;
    }();
    (void)done;
}

} // namespace shellfakes
