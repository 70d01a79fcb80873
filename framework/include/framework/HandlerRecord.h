// The callable record in which components, interfaces and state machines pass handlers.
#pragma once
#include "platform/Types.h"
#include <cstdint>

class CEventInterface;

// User data and second argument are pointer-sized: they carry item pointers and record addresses.
struct QUELVA_EXPORT HandlerRecord {
    // Handlers take (user data, second argument) and return an int nobody reads. A record that
    // forwards to an event interface is called with (the record's own address, 0) instead.
    using Callback = int (*)(std::intptr_t userData, std::intptr_t argument);

    Callback callback = nullptr;
    std::intptr_t userData = 0;
    std::intptr_t argument = 0;
    CEventInterface* eventInterface = nullptr;

    HandlerRecord() = default;
    HandlerRecord(Callback cb, std::intptr_t data = 0, std::intptr_t arg = 0, CEventInterface* iface = nullptr)
        : callback(cb), userData(data), argument(arg), eventInterface(iface) {}

    bool IsValid() const { return callback != nullptr; }
    // Same handler: same callback and same interface; user data and argument do not count.
    bool IsSame(const HandlerRecord& other) const {
        return callback == other.callback && eventInterface == other.eventInterface;
    }
    // Stores both values, then calls the callback (nothing without one).
    void Invoke(std::intptr_t data, std::intptr_t arg);
};
