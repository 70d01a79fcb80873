// The built-in dialog UI module, loaded from the program folder as the system control loads it:
// its component is created by ID, shows the system's status and sends test commands on the hub.
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Module.h"
#include "platform/gui/TestApplication.h"
#include "shell/QuelvaUIInterface.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the system control asks the module for, and the test command kinds of the user message.
constexpr const char16_t* kBuiltInUiId = u"{7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86}";
// These two repeat CBuiltInUI's constants, whose header is not included here, and must be changed
// together with them.
constexpr int kStartTest = 2;
constexpr int kStopTest = 0;

// Base of the stub objects below: it answers the common object calls with fixed values and does no
// reference counting. Release deletes nothing, so stubs may be globals or live on the stack; a
// heap object has to override it, as UserMessage does.
template <typename I>
class Static : public I {
public:
    // Keeps the pointer, not a copy, so the ID must outlive the object; the callers here pass
    // constants.
    explicit Static(const char16_t* id) : id_(id) {}
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return 2; }
    plat::ULONG Release() override { return 1; }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return id_; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR*) override { return plat::E_NOTIMPL; }

private:
    const char16_t* id_;
};

// A copy of a posted message's content, still valid after the message itself is deleted.
struct Posted {
    int code;
    std::u16string text;
};

// Stands in for the event hub. Post only records user messages and passes nothing on to
// subscribers; a test sends an event to them itself with Deliver. One mutex guards both lists,
// since the component may call from another thread.
class RecordingHub : public Static<QelEventHub> {
public:
    RecordingHub() : Static(kQelEventHubId) {}
    plat::HRESULT Subscribe(const char16_t* id, void* owner, QelEventCallback callback, int) override {
        std::lock_guard lock(mutex_);
        // The ID is stored as a string of its own, so Deliver compares text and not addresses.
        subscriptions_.push_back({id, owner, callback});
        return plat::S_OK;
    }
    plat::HRESULT Unsubscribe(const char16_t*, void*) override { return plat::S_OK; }
    plat::HRESULT UnsubscribeAll(void* owner) override {
        std::lock_guard lock(mutex_);
        // The owner pointer is the key, so one call removes the component's subscriptions whatever
        // their IDs.
        std::erase_if(subscriptions_, [owner](const Subscription& s) { return s.owner == owner; });
        return plat::S_OK;
    }
    plat::HRESULT Post(QelObject* event, int, int) override {
        // The view makes this a comparison of characters. Comparing the bare pointers could fail
        // for equal IDs, because the module may hold its own copy of the constant.
        if (std::u16string_view(event->GetID()) == kUserMessageId) {
            auto* message = static_cast<QelUserMessage*>(event);
            std::lock_guard lock(mutex_);
            // Code and text are copied now because the sender releases the message right after
            // Post, and that deletes it.
            posted_.push_back({message->GetCode(), message->GetText()});
        }
        return plat::S_OK;
    }
    plat::HRESULT RaiseEvent(const char16_t*, int) override { return plat::S_OK; }
    plat::HRESULT SetMainWindow(void*) override { return plat::S_OK; }
    void* GetMainWindow() override { return nullptr; }
    plat::HRESULT Flush(plat::DWORD) override { return plat::S_OK; }

    // Calls the matching subscribers in order of subscription, on the caller's thread. The list is
    // copied under the lock and the callbacks run without it: the mutex is not recursive, so a
    // callback that posts or subscribes would otherwise deadlock.
    void Deliver(std::u16string_view id, QelObject* event) {
        std::vector<Subscription> copy;
        {
            std::lock_guard lock(mutex_);
            copy = subscriptions_;
        }
        for (const Subscription& s : copy)
            if (s.id == id) s.callback(s.owner, event);
    }
    std::size_t SubscriberCount() {
        std::lock_guard lock(mutex_);
        return subscriptions_.size();
    }
    std::vector<Posted> TakePosted() {
        std::lock_guard lock(mutex_);
        // Leaves the list empty, so the next call returns only what was posted since.
        return std::exchange(posted_, {});
    }

private:
    struct Subscription {
        std::u16string id;
        void* owner;
        QelEventCallback callback;
    };
    std::mutex mutex_;
    std::vector<Subscription> subscriptions_;
    std::vector<Posted> posted_;
};

class UserMessage final : public Static<QelUserMessage> {
public:
    UserMessage() : Static(kUserMessageId) {}
    // The message has a single owner, and the first Release deletes it whatever AddRef was called
    // before. Code that needs the content later must copy it.
    plat::ULONG Release() override {
        delete this;
        return 0;
    }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::E_INVALIDARG; }
    int GetCode() override { return code_; }
    void SetCode(int code) override { code_ = code; }
    std::u16string GetText() override { return text_; }
    void SetText(const char16_t* text) override { text_ = text ? text : u""; }

private:
    // Neither test command has the value -1, so a message whose code was never set cannot pass for
    // a stop command, which is 0.
    int code_ = -1;
    std::u16string text_;
};

class StatusEvent : public Static<QelSystemStatusEvent> {
public:
    StatusEvent() : Static(kSystemStatusEventId) {}
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::E_INVALIDARG; }
    plat::DWORD GetStatusWord() override { return kSystemStatusReady; }
    int GetProgress() override { return 100; }
};

// Hands framework threads a stop handle, so no service module is needed.
class ThreadControl : public Static<QelSystemControl> {
public:
    // One event serves as the stop handle of each thread that registers, and ShutdownSystem sets
    // it for them together.
    ThreadControl() : Static(kQelSystemControlId), stop_(plat::CreateEvent(true, false)) {}
    plat::HRESULT SetMainWindow(void*, plat::DWORD, plat::DWORD) override { return plat::S_OK; }
    bool IsEmbeddedPlatform() override { return false; }
    bool IsGradeSelectionEnabled() override { return false; }
    plat::HRESULT ShutdownSystem() override { return plat::SetEvent(stop_) ? plat::S_OK : plat::E_FAIL; }
    plat::HANDLE RegisterThread(plat::DWORD) override { return stop_; }
    plat::HRESULT UnregisterThread(plat::DWORD) override { return plat::S_OK; }
    plat::HRESULT StartLogger(int) override { return plat::S_OK; }
    plat::HRESULT StartSystem(int) override { return plat::S_OK; }
    plat::HRESULT CreateBuiltInUI(const char16_t*, void*, const char16_t*, int, QelObject** out) override {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::HRESULT RegisterUI(QelObject*, const char16_t*) override { return plat::S_OK; }
    plat::HRESULT ShowMessage(const char16_t*) override { return plat::S_OK; }
    plat::HRESULT GetSystemInterface(QelSystem** out) override {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    bool IsBeamRangeGradingEnabled() override { return false; }
    bool HasEightFilters() override { return false; }
    bool IsOptionEnabled(int) override { return false; }
    int GetStartFlags() override { return 0; }
    bool IsSystemRunning() override { return true; }
    int GetRegisteredThreadCount() override { return 0; }

private:
    plat::HANDLE stop_;
};

// Both objects last for the whole run and are shared by the tests, so subscriptions or messages
// left by one test would be seen by the next.
RecordingHub gHub;
ThreadControl gControl;

// Hands out the same hub each time without AddRef, which fits a Release that deletes nothing.
plat::HRESULT HandOutHub(QelObject** out) {
    *out = &gHub;
    return plat::S_OK;
}
plat::HRESULT HandOutControl(QelObject** out) {
    *out = &gControl;
    return plat::S_OK;
}
// Makes a new message for each call; the caller owns it and has to release it.
plat::HRESULT CreateUserMessage(QelObject** out) {
    *out = new UserMessage();
    return plat::S_OK;
}

class BuiltInUi : public ::testing::Test {
protected:
    // The application comes first because Qt widgets need one. The stub creators are registered
    // before a component exists that could ask for them. Loading the module runs its static
    // registration, which makes the UI's ID known to the factory.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        QelRegisterInterfaceClient(kQelEventHubId, kQelRegisterCreator, &HandOutHub);
        QelRegisterInterfaceClient(kQelSystemControlId, kQelRegisterCreator, &HandOutControl);
        QelRegisterInterfaceClient(kUserMessageId, kQelRegisterCreator, &CreateUserMessage);
        // A bare name: the module is looked up in the program folder.
        module_ = plat::LoadLibrary(u"QuelvaBuiltInUI.ui");
    }

    void SetUp() override {
        // Checked here and not in the suite's set-up, so each test reports a missing module, and a
        // failure skips its body.
        ASSERT_NE(module_, nullptr) << "QuelvaBuiltInUI.ui did not load";
        QelObject* object = nullptr;
        ASSERT_GE(QelCreateObjectClient(kBuiltInUiId, &object), 0);
        ASSERT_NE(object, nullptr);
        ui_ = static_cast<CQuelvaUIInterface*>(object);
        // The hub is shared, so messages left by an earlier test are dropped.
        gHub.TakePosted();
    }
    void TearDown() override {
        // Null when SetUp stopped early or the test deleted the component itself.
        if (ui_) ui_->Delete();
    }

    // This and Status find the widgets by the object names that CBuiltInDialog's constructor sets,
    // so a rename there must be repeated here.
    QPushButton* TestButton() { return ui_->GetMainWindow()->findChild<QPushButton*>(QStringLiteral("test")); }
    QString Status() { return ui_->GetMainWindow()->findChild<QLabel*>(QStringLiteral("status"))->text(); }

    static inline plat::HMODULE module_ = nullptr;
    CQuelvaUIInterface* ui_ = nullptr;
};

TEST_F(BuiltInUi, IsAWorkingUiComponentWithAWindow) {
    EXPECT_EQ(std::u16string(ui_->GetID()), kBuiltInUiId);
    ASSERT_NE(ui_->GetMainWindow(), nullptr);
    EXPECT_TRUE(ui_->GetMainWindow()->isVisible());
    EXPECT_FALSE(ui_->RunsToCompletion());
    ui_->SetStartFlags(0x140);
    EXPECT_EQ(ui_->GetStartFlags(), 0x140);
    EXPECT_TRUE(ui_->Start(0, 0));
    EXPECT_TRUE(ui_->WaitStarted(5000));
}

TEST_F(BuiltInUi, ShowsTheSystemStatusAndItsStart) {
    ui_->Start(0, 0);
    StatusEvent status;
    gHub.Deliver(kSystemStatusEventId, &status);
    // The label is read straight after Deliver with no turn of the event loop between, so the
    // update has to take effect at once on this thread.
    EXPECT_EQ(Status(), QStringLiteral("System status 0x00001000, 100%"));
    // The status event is only a filler here: OnSystemStarted ignores its argument.
    gHub.Deliver(kSystemStartedEventId, &status);
    EXPECT_EQ(Status(), QStringLiteral("System started"));
}

TEST_F(BuiltInUi, TestButtonSendsStartThenStopWithAdvancingSampleNames) {
    // Start is what obtains the hub; without it PostTestCommand returns early and nothing would be
    // recorded.
    ui_->Start(0, 0);
    QPushButton* button = TestButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Start"));
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Stop"));
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Start"));
    const std::vector<Posted> posted = gHub.TakePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, kStartTest);
    EXPECT_EQ(posted[0].text, u"Sample 1");
    EXPECT_EQ(posted[1].code, kStopTest);
    // The stop command uses up a number too, so the next start would be "Sample 3".
    EXPECT_EQ(posted[1].text, u"Sample 2");
}

TEST_F(BuiltInUi, LeavesTheHubWhenItGoes) {
    const std::size_t before = gHub.SubscriberCount();
    ui_->Start(0, 0);
    // Start subscribes to three events: system started, system status and error report. Counting
    // from the earlier value keeps the test independent of what the shared hub already holds.
    EXPECT_EQ(gHub.SubscriberCount(), before + 3);
    ui_->Delete();
    // Keeps TearDown from deleting the component a second time.
    ui_ = nullptr;
    EXPECT_EQ(gHub.SubscriberCount(), before);
}

} // namespace
