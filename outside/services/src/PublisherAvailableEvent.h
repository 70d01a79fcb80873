// PublisherAvailableEvent: the measuring system announces its version to the host.
#pragma once
#include "EventObject.h"
#include "interfaces/QelVersionInfo.h"

// Carries a three-part version and a data value, all fixed at construction. The version parts are
// kept twice, as fields behind the typed getters and as the named values set on the base, while
// the data value is reached through its getter and is not among the named values.
class PublisherAvailableEvent final : public EventObject<QelPublisherAvailableEvent> {
public:
    PublisherAvailableEvent(int major, int minor, int build, std::intptr_t data)
        : EventObject(kPublisherAvailableEventId), major_(major), minor_(minor), build_(build), data_(data) {
        Set(u"Major", plat::Variant::FromInt(major));
        Set(u"Minor", plat::Variant::FromInt(minor));
        Set(u"Build", plat::Variant::FromInt(build));
    }
    int GetMajorVersion() override { return major_; }
    int GetMinorVersion() override { return minor_; }
    int GetBuildNumber() override { return build_; }
    std::intptr_t GetPublisherData() override { return data_; }

private:
    const int major_, minor_, build_;
    const std::intptr_t data_;
};
