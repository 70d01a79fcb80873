// Holds one reference to a system interface and gives it back through Release; the UI and the stand-ins share it.
#pragma once
#include <utility>

template <typename T> class QelPtr {
public:
    QelPtr() = default;
    // Takes over a reference the caller already owns.
    static QelPtr Adopt(T* object) {
        QelPtr p;
        p.object_ = object;
        return p;
    }
    // Adds a reference of its own.
    static QelPtr Share(T* object) {
        if (object) object->AddRef();
        return Adopt(object);
    }
    QelPtr(const QelPtr& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    QelPtr(QelPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    QelPtr& operator=(QelPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~QelPtr() { Reset(); }

    void Reset() {
        if (T* old = std::exchange(object_, nullptr)) old->Release();
    }
    // For out arguments: drops the held object first.
    T** Out() {
        Reset();
        return &object_;
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(object_, nullptr); }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
