// What subscribers of the interface tests received: item addresses, sizes and copied bytes.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct Delivery {
    std::intptr_t item;
    std::intptr_t size;
    std::string bytes;  // the first min(size, 64) bytes, copied during delivery
};

class DeliveryLog {
public:
    void Add(std::intptr_t item, std::intptr_t size, bool copyBytes) {
        Delivery d{item, size, {}};
        if (copyBytes && item && size > 0)
            d.bytes.assign(reinterpret_cast<const char*>(item), static_cast<std::size_t>(size < 64 ? size : 64));
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(d);
    }
    std::vector<Delivery> Entries() {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_.size();
    }

private:
    std::mutex lock_;
    std::vector<Delivery> entries_;
};
