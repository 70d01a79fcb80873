// Version publishing: a publisher announces itself with PublisherAvailableEvent; the host answers
// publish requests with a version message.
#pragma once
#include "interfaces/QelEvent.h"
#include <cstdint>

// Two abstract event types carry version numbers: one is read through getters, the other filled
// through setters, once for the host and once for the publisher. The publisher data in both is an
// integer wide enough to hold a pointer.
inline constexpr const char16_t* kQelVersionInfoMessageId = u"{8E29E0AE-0C2D-499a-B2E2-1B35481E3BA7}";

class QelPublisherAvailableEvent : public QelEvent {
public:
    virtual int GetMajorVersion() = 0;
    virtual int GetMinorVersion() = 0;
    virtual int GetBuildNumber() = 0;
    virtual std::intptr_t GetPublisherData() = 0;

protected:
    // Protected, so code that holds this interface cannot delete the object through it.
    ~QelPublisherAvailableEvent() = default;
};

class QelVersionInfoMessage : public QelEvent {
public:
    virtual void SetHostVersion(int major, int minor, int build, int day, int month, int year) = 0;
    virtual void SetPublisherVersion(int major, int minor, int build, int day, int month, int year) = 0;
    virtual void SetPublisherData(std::intptr_t data) = 0;

protected:
    ~QelVersionInfoMessage() = default;
};
