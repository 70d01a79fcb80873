// The drivers' shared record of requests.
#include "devices/TransactionLog.h"

namespace dev {

void TransactionLog::Add(Transaction entry) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_)
        entries_.pop_front();
    entries_.push_back(std::move(entry));
}

std::vector<Transaction> TransactionLog::Entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<Transaction> TransactionLog::Select(const std::function<bool(const Transaction&)>& keep) const {
    std::lock_guard lock(mutex_);
    std::vector<Transaction> out;
    for (const auto& entry : entries_)
        if (keep(entry))
            out.push_back(entry);
    return out;
}

std::vector<Transaction> TransactionLog::OfKind(Transaction::Kind kind, std::u16string_view device) const {
    return Select([&](const Transaction& t) { return t.kind == kind && (device.empty() || t.device == device); });
}

void TransactionLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace dev
