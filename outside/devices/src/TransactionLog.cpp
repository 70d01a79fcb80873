// The drivers' shared record of requests.
#include "devices/TransactionLog.h"

namespace dev {

// Keeps the most recent requests in a ring of at most capacity_ entries. Both Add overloads get
// their place from NextSlot, which appends until the ring is full and then reuses the oldest
// entry, at first_. ForEach starts at first_ and wraps round, so readers get the entries oldest
// first: with room for 3, a fourth entry replaces the first and reading gives 2, 3, 4. NextSlot
// and ForEach take no lock, so their callers must hold mutex_.
Transaction& TransactionLog::NextSlot() {
    if (entries_.size() < capacity_) {
        // Room for all at once: a filling log never moves its entries (pages are touched only
        // as entries arrive).
        if (entries_.capacity() == 0)
            entries_.reserve(capacity_);
        return entries_.emplace_back();
    }
    Transaction& slot = entries_[first_];
    first_ = (first_ + 1) % capacity_;
    return slot;
}

template <typename F> void TransactionLog::ForEach(F&& f) const {
    for (std::size_t i = first_; i < entries_.size(); ++i)
        f(entries_[i]);
    for (std::size_t i = 0; i < first_; ++i)
        f(entries_[i]);
}

void TransactionLog::Add(Transaction entry) {
    if (!Recording())
        return;
    std::lock_guard lock(mutex_);
    NextSlot() = std::move(entry);
}

void TransactionLog::Add(Transaction::Kind kind, std::u16string_view device, unsigned open, plat::DWORD code,
                         const plat::BYTE* bytes, std::size_t count, int result, plat::DWORD tick) {
    if (!Recording())
        return;
    std::lock_guard lock(mutex_);
    Transaction& t = NextSlot();
    t.kind = kind;
    t.device.assign(device);
    t.open = open;
    t.code = code;
    // A reused slot may still hold an I2C packet, so the fields that this overload has no values
    // for are cleared.
    t.address = 0;
    t.direction = 0;
    if (count > 0)
        t.bytes.assign(bytes, bytes + count);
    else
        t.bytes.clear();
    t.result = result;
    t.tick = tick;
}

std::vector<Transaction> TransactionLog::Entries() const {
    std::lock_guard lock(mutex_);
    std::vector<Transaction> out;
    out.reserve(entries_.size());
    ForEach([&](const Transaction& t) { out.push_back(t); });
    return out;
}

std::vector<Transaction> TransactionLog::Select(const std::function<bool(const Transaction&)>& keep) const {
    std::lock_guard lock(mutex_);
    std::vector<Transaction> out;
    ForEach([&](const Transaction& t) {
        // The filter runs with mutex_ held and must not call back into the log.
        if (keep(t))
            out.push_back(t);
    });
    return out;
}

std::vector<Transaction> TransactionLog::OfKind(Transaction::Kind kind, std::u16string_view device) const {
    return Select([&](const Transaction& t) { return t.kind == kind && (device.empty() || t.device == device); });
}

void TransactionLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    // Must go back to 0 together with the entries, or ForEach would start in the wrong place once
    // the log refills.
    first_ = 0;
}

} // namespace dev
