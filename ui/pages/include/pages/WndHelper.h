// Templates between the setup-page base and the pages: tWndHelper passes the template id on;
// tWndEventHelper adds the system-status and progress hooks with their subscriptions on the
// page's event hub, which end when the page is destroyed. Hook calls reach the page on the GUI
// thread.
#pragma once
#include "pages/SetupBaseFormView.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelPtr.h"
#include "platform/gui/Messages.h"
#include <QPointer>
#include <string_view>

template <typename Base = CSetupBaseFormView>
class tWndHelper : public Base {
public:
    explicit tWndHelper(int templateId, int a = 0, int b = 0, QWidget* parent = nullptr)
        : Base(templateId, a, b, parent) {}
};

template <typename Base = tWndHelper<>>
class tWndEventHelper : public Base {
public:
    explicit tWndEventHelper(int templateId, int a = 0, int b = 0, QWidget* parent = nullptr)
        : Base(templateId, a, b, parent) {}
    ~tWndEventHelper() override {
        if (hub_) hub_->UnsubscribeAll(this);
    }

    virtual void OnSystemStatus(QelObject* event) { (void)event; }
    virtual void OnProgressEvent(QelObject* event) { (void)event; }

    // SystemStatusEvent and CalculationStatusEvent on the hub (the page's context's); any other
    // ID is ignored.
    void SubscribeEvent(QelEventHub* hub, const char16_t* eventId) {
        if (!hub || !eventId) return;
        if (hub_ && hub_.Get() != hub) hub_->UnsubscribeAll(this);
        hub_ = QelPtr<QelEventHub>::Share(hub);
        const std::u16string_view id(eventId);
        if (id == kSystemStatusEventId)
            hub->Subscribe(eventId, this, &Deliver<&tWndEventHelper::OnSystemStatus>, 1);
        else if (id == kCalculationStatusEventId)
            hub->Subscribe(eventId, this, &Deliver<&tWndEventHelper::OnProgressEvent>, 1);
    }

private:
    QelPtr<QelEventHub> hub_;

    template <void (tWndEventHelper::*Hook)(QelObject*)>
    static void Deliver(void* owner, QelObject* event) {
        QPointer<QWidget> page(static_cast<tWndEventHelper*>(owner));
        plat::gui::RunOnGuiThread(
            [page, event = QelPtr<QelObject>::Share(event)]() {
                if (page) (static_cast<tWndEventHelper*>(page.data())->*Hook)(event.Get());
            },
            false);
    }
};
