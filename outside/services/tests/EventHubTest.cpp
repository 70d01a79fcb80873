// Contract of the event hub: delivery on the hub's own thread in posting order, and no callback
// after Unsubscribe or UnsubscribeAll returns, also when called from inside a callback.
#include "EventHubService.h"
#include "GenericEvent.h"
#include "interfaces/QelPtr.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Two ids with different text, so a test can subscribe an owner to one and watch that traffic
// under the other does not reach it.
constexpr const char16_t* kEventA = u"{11111111-1111-1111-1111-111111111111}";
constexpr const char16_t* kEventB = u"{22222222-2222-2222-2222-222222222222}";

// Adopt takes over the reference that new created, so the hub goes away with the last QelPtr to
// it. ReleasingTheHubDropsUndeliveredEvents relies on this when its inner scope ends.
QelPtr<QelEventHub> NewHub() {
    return QelPtr<QelEventHub>::Adopt(new EventHubService());
}

// The local reference ends on return, so from then on the hub's own reference keeps the queued
// event alive.
plat::HRESULT PostNumbered(QelEventHub* hub, const char16_t* id, int n) {
    auto event = QelPtr<GenericEvent>::Adopt(new GenericEvent(id));
    event->SetProperty(u"N", plat::Variant::FromInt(n));
    return hub->Post(event.Get(), 1, 0);
}

// Reads back the N that PostNumbered stored. An event from RaiseEvent carries no N set here, so
// the test that uses one looks at the recorded ids and not at the numbers.
int Number(QelObject* event) {
    plat::Variant v;
    static_cast<QelEvent*>(event)->GetProperty(u"N", &v);
    return v.lVal;
}

// What one owner saw: numbers and the delivering threads.
struct Recorder {
    // Guards the vectors while the delivery thread appends to them. The tests read them without
    // the lock, which holds only because the posters are finished and Flush has returned.
    std::mutex mutex;
    std::vector<int> numbers;
    std::vector<std::thread::id> threads;
    std::vector<std::u16string> ids;
    static void Callback(void* owner, QelObject* event) {
        auto* self = static_cast<Recorder*>(owner);
        std::lock_guard lock(self->mutex);
        self->numbers.push_back(Number(event));
        self->threads.push_back(std::this_thread::get_id());
        self->ids.push_back(event->GetID());
    }
};
} // namespace

TEST(EventHub, DeliversOnItsOwnThreadInPostingOrder) {
    auto hub = NewHub();
    Recorder a, b;
    ASSERT_EQ(plat::S_OK, hub->Subscribe(kEventA, &a, &Recorder::Callback, 1));
    // Subscribing the same owner to the same event again must add nothing: a second subscription
    // would bring a's total to 900 instead of 600.
    ASSERT_EQ(plat::S_FALSE, hub->Subscribe(kEventA, &a, &Recorder::Callback, 0)); // once only
    ASSERT_EQ(plat::S_OK, hub->Subscribe(kEventB, &a, &Recorder::Callback, 0));
    // The id is spelled out as a separate literal, so a match must come from its text and not from
    // the pointer.
    ASSERT_EQ(plat::S_OK,
              hub->Subscribe(u"{22222222-2222-2222-2222-222222222222}", &b, &Recorder::Callback, 1));

    // Three posting threads, each posting its own rising numbers to both events.
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            // Odd i goes to A and even i to B, so each poster sends 100 of each. The number
            // carries its poster: t = 2, i = 5 gives 2005.
            for (int i = 0; i < 200; ++i)
                PostNumbered(hub.Get(), (i % 2) ? kEventA : kEventB, t * 1000 + i);
        });
    // Flush can vouch only for what was posted before it, so the posters must be finished first.
    for (auto& p : posters)
        p.join();
    ASSERT_EQ(plat::S_OK, hub->Flush(30000));

    // Three posters send 300 of each event; a listens to both and gets 600, b listens to B alone
    // and gets 300.
    ASSERT_EQ(600u, a.numbers.size());
    ASSERT_EQ(300u, b.numbers.size());
    // Per poster, the order is the posting order; the delivery thread is one and not a poster.
    for (const Recorder* r : {&a, &b}) {
        int last[3] = {-1, -1, -1};
        for (int n : r->numbers) {
            // 2005 splits into poster 2 and number 5. The strict comparison catches a repeated
            // event as well as a swapped one, and the start value -1 lets number 0 pass. The
            // interleaving between posters is left open.
            EXPECT_GT(n % 1000, last[n / 1000]);
            last[n / 1000] = n % 1000;
        }
        for (const auto& id : r->threads)
            EXPECT_EQ(r->threads.front(), id);
        EXPECT_NE(std::this_thread::get_id(), r->threads.front());
    }
    EXPECT_EQ(a.threads.front(), b.threads.front());
}

TEST(EventHub, RaiseEventPostsAnEventOfThatId) {
    auto hub = NewHub();
    Recorder r;
    hub->Subscribe(kEventA, &r, &Recorder::Callback, 1);
    ASSERT_EQ(plat::S_OK, hub->RaiseEvent(kEventA, 1));
    ASSERT_EQ(plat::S_OK, hub->RaiseEvent(kEventB, 1)); // nobody listens: dropped
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    ASSERT_EQ(1u, r.ids.size());
    EXPECT_EQ(kEventA, r.ids[0]);
    // Bad arguments come back as error codes at the call itself: a null event, an empty id and a
    // null callback.
    EXPECT_EQ(plat::E_POINTER, hub->Post(nullptr, 1, 0));
    EXPECT_EQ(plat::E_INVALIDARG, hub->RaiseEvent(u"", 1));
    EXPECT_EQ(plat::E_INVALIDARG, hub->Subscribe(kEventA, &r, nullptr, 1));
}

TEST(EventHub, TheHubKeepsAPostedEventUntilDelivered) {
    auto hub = NewHub();
    struct Slow {
        static void Callback(void*, QelObject* event) {
            // At 20 ms per call the later events still wait in the queue after their PostNumbered
            // has returned, so a hub that kept a bare pointer would read a dead object here.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(7, Number(event)); // still alive although the poster let go long ago
        }
    };
    // The callback ignores its owner, so the address of an int is enough as the subscription's
    // key.
    int owner = 0;
    hub->Subscribe(kEventA, &owner, &Slow::Callback, 1);
    for (int i = 0; i < 3; ++i)
        PostNumbered(hub.Get(), kEventA, 7); // the poster's reference is gone here
    EXPECT_EQ(plat::S_OK, hub->Flush(10000));
}

TEST(EventHub, NoCallbackAfterUnsubscribeAllReturns) {
    auto hub = NewHub();
    struct Owner {
        std::atomic<bool> unsubscribed{false};
        std::atomic<int> calls{0};
        std::atomic<int> late{0};
        static void Callback(void* owner, QelObject*) {
            auto* self = static_cast<Owner*>(owner);
            // Checked on entry and again after the pause: the first check finds a call begun after
            // UnsubscribeAll returned, the second one that was still running at that moment.
            if (self->unsubscribed.load()) self->late.fetch_add(1);
            self->calls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (self->unsubscribed.load()) self->late.fetch_add(1);
        }
    };
    for (int round = 0; round < 20; ++round) {
        Owner owner;
        hub->Subscribe(kEventA, &owner, &Owner::Callback, 1);
        hub->Subscribe(kEventB, &owner, &Owner::Callback, 1);
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            // The parity of the call count switches the event, so both subscriptions carry traffic
            // while they are being removed.
            while (!stop.load())
                PostNumbered(hub.Get(), (owner.calls.load() % 2) ? kEventA : kEventB, 1);
        });
        // Waiting for three calls makes sure that delivery is under way when UnsubscribeAll comes.
        while (owner.calls.load() < 3)
            std::this_thread::yield();
        hub->UnsubscribeAll(&owner);
        // Set only after the return; set earlier, it would count calls that are still permitted.
        owner.unsubscribed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stop = true;
        poster.join();
        // Works off the queue while owner still exists, since it lives on this round's stack.
        hub->Flush(30000);
        EXPECT_EQ(0, owner.late.load()) << "round " << round;
    }
}

TEST(EventHub, UnsubscribingFromInsideACallbackNeitherDeadlocksNorCallsAgain) {
    auto hub = NewHub();
    struct Owner {
        QelEventHub* hub = nullptr;
        bool all = false;
        std::atomic<int> calls{0};
        static void Callback(void* owner, QelObject*) {
            // This runs on the delivery thread, so an Unsubscribe that waited for the running
            // callback to end would be waiting for itself.
            auto* self = static_cast<Owner*>(owner);
            self->calls.fetch_add(1);
            if (self->all)
                self->hub->UnsubscribeAll(self);
            else
                self->hub->Unsubscribe(kEventA, self);
            // A second subscriber of the same event, dropped by the first's callback, is not called.
        }
    };
    struct Dropped {
        std::atomic<int> calls{0};
        static void Callback(void* owner, QelObject*) { static_cast<Dropped*>(owner)->calls.fetch_add(1); }
    };
    for (bool all : {false, true}) {
        Owner owner;
        owner.hub = hub.Get();
        owner.all = all;
        Recorder stays;
        hub->Subscribe(kEventA, &owner, &Owner::Callback, 1);
        hub->Subscribe(kEventA, &stays, &Recorder::Callback, 1);
        for (int i = 0; i < 5; ++i)
            PostNumbered(hub.Get(), kEventA, i);
        ASSERT_EQ(plat::S_OK, hub->Flush(10000)) << "deadlock";
        EXPECT_EQ(1, owner.calls.load());
        EXPECT_EQ(5u, stays.numbers.size()); // the others go on receiving
        // The hub outlives this round but stays does not, so its subscription has to go before the
        // next round posts.
        hub->UnsubscribeAll(&stays);
    }

    // A callback that unsubscribes another owner: that owner's pending call is skipped.
    Dropped dropped;
    struct Dropper {
        QelEventHub* hub;
        Dropped* victim;
        static void Callback(void* owner, QelObject*) {
            auto* self = static_cast<Dropper*>(owner);
            self->hub->UnsubscribeAll(self->victim);
        }
    } dropper{hub.Get(), &dropped};
    // The order matters: dropper must be called before dropped for the removal to come in time.
    // The other way round, dropped would already have been called once.
    hub->Subscribe(kEventB, &dropper, &Dropper::Callback, 1);
    hub->Subscribe(kEventB, &dropped, &Dropped::Callback, 1);
    PostNumbered(hub.Get(), kEventB, 1);
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    EXPECT_EQ(0, dropped.calls.load());
}

TEST(EventHub, FlushFromInsideACallbackIsRefused) {
    auto hub = NewHub();
    struct Owner {
        QelEventHub* hub;
        // Starts as S_OK, so the check below fails both when the callback never ran and when Flush
        // was accepted.
        std::atomic<plat::HRESULT> result{plat::S_OK};
        static void Callback(void* owner, QelObject*) {
            auto* self = static_cast<Owner*>(owner);
            self->result = self->hub->Flush(1000);
        }
    } owner{hub.Get()};
    hub->Subscribe(kEventA, &owner, &Owner::Callback, 1);
    PostNumbered(hub.Get(), kEventA, 1);
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    EXPECT_EQ(plat::E_UNEXPECTED, owner.result.load());
}

TEST(EventHub, ReleasingTheHubDropsUndeliveredEvents) {
    struct Owner {
        std::atomic<int> calls{0};
        static void Callback(void* owner, QelObject*) {
            static_cast<Owner*>(owner)->calls.fetch_add(1);
            // 50 events at 5 ms each need about 250 ms, far longer than posting them, so many are
            // still queued when the hub is released.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } owner;
    // Created outside the hub's scope so that its reference count can still be read after the hub
    // is gone.
    auto event = QelPtr<GenericEvent>::Adopt(new GenericEvent(kEventA));
    {
        auto hub = NewHub();
        hub->Subscribe(kEventA, &owner, &Owner::Callback, 1);
        for (int i = 0; i < 50; ++i)
            hub->Post(event.Get(), 1, 0);
    }
    // Every reference the hub took was given back: ours is the only one left.
    EXPECT_EQ(1u, event->AddRef() - 1);
    // Takes back the reference that the count check above added.
    event->Release();
    EXPECT_LT(owner.calls.load(), 50);
}
