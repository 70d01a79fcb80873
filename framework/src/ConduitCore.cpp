// Downstream bookkeeping of the conduits.
#include "framework/ConduitCore.h"


ConduitCore::~ConduitCore() { DeleteRetired(); }

std::size_t ConduitCore::DownstreamCount() {
    plat::CriticalSectionLock guard(lock_);
    return downstreams_.size();
}

bool ConduitCore::Subscribe(CEventInterface& conduit, const HandlerRecord& handler, CEventInterface* downstream) {
    if (!downstream)
        return false;
    DeleteRetired();
    // The downstream is still private here, so its own lock is never taken under the conduit lock
    // (its subscriber may take the conduit lock from inside a delivery).
    if (!downstream->Subscribe(handler) || !downstream->Start()) {
        downstream->Delete();
        return false;
    }
    {
        plat::CriticalSectionLock guard(lock_);
        if (conduit.CEventInterface::Subscribe(downstream->GetSubscriber())) {
            downstreams_.push_back(Downstream{downstream, handler});
            return true;
        }
    }
    downstream->Delete();
    return false;
}

bool ConduitCore::Unsubscribe(CEventInterface& conduit, const HandlerRecord& handler) {
    DeleteRetired();
    CEventInterface* found = nullptr;
    {
        // Matched on the handler each downstream was made for, so the other downstreams (and a slow
        // subscriber's delivery in progress) are not waited for.
        plat::CriticalSectionLock guard(lock_);
        for (auto it = downstreams_.begin(); it != downstreams_.end(); ++it) {
            if (it->handler.IsSame(handler)) {
                found = it->iface;
                downstreams_.erase(it);
                break;
            }
        }
    }
    if (!found)
        return false;
    found->Unsubscribe(handler);
    Dispose(conduit, found);
    return true;
}

void ConduitCore::StopAll(CEventInterface& conduit) {
    std::vector<Downstream> all;
    {
        plat::CriticalSectionLock guard(lock_);
        all.swap(downstreams_);
    }
    for (const Downstream& d : all)
        Dispose(conduit, d.iface);
    DeleteRetired();
}

void ConduitCore::Dispose(CEventInterface& conduit, CEventInterface* downstream) {
    downstream->CQuelvaThread::Stop();
    conduit.CEventInterface::Unsubscribe(downstream->GetSubscriber());
    if (downstream->IsCurrentWorker()) {
        // Called from the downstream's own delivery: it cannot wait for its own end.
        plat::CriticalSectionLock guard(lock_);
        retired_.push_back(downstream);
        return;
    }
    downstream->Delete();
}

void ConduitCore::DeleteRetired() {
    std::vector<CEventInterface*> ready;
    {
        plat::CriticalSectionLock guard(lock_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->IsCurrentWorker()) {
                ++it;
            } else {
                ready.push_back(*it);
                it = retired_.erase(it);
            }
        }
    }
    for (CEventInterface* downstream : ready)
        downstream->Delete();
}
