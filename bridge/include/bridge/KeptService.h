// A service reference kept for the life of the process: created through the factory on first
// use, borrowed by every caller, and released only when asked (at exit).
#pragma once
#include "framework/QelObject.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace handheld {

class KeptService {
public:
    // Makes a new object with one reference for the caller, or null.
    using Creator = std::function<QelObject*()>;

    explicit KeptService(std::u16string id) : id_(std::move(id)) {}
    ~KeptService() = default;
    KeptService(const KeptService&) = delete;
    KeptService& operator=(const KeptService&) = delete;

    // create 1: the kept object, made on first use (no reference for the caller); when two
    // callers make one at once, one is kept and the other released. create 0: releases the kept
    // object and returns null.
    QelObject* Get(int create);
    // Replaces the factory for tests; an empty function restores it.
    void SetCreator(Creator creator);

private:
    QelObject* Create();

    const std::u16string id_;
    std::atomic<QelObject*> kept_{nullptr};
    std::mutex creatorLock_;
    Creator creator_;
};

} // namespace handheld
