// QelVersionInfoMessage: the host's answer to a publish request, carrying its version and the
// publisher's. Values "HostVersion" and "PublisherVersion" as "major.minor.build day/month/year",
// and "PublisherData".
#pragma once
#include "EventObject.h"
#include "interfaces/QelVersionInfo.h"

class VersionInfoMessage final : public EventObject<QelVersionInfoMessage> {
public:
    VersionInfoMessage() : EventObject(kQelVersionInfoMessageId) {}
    void SetHostVersion(int major, int minor, int build, int day, int month, int year) override {
        Set(u"HostVersion", plat::Variant::FromString(Text(major, minor, build, day, month, year)));
    }
    void SetPublisherVersion(int major, int minor, int build, int day, int month, int year) override {
        Set(u"PublisherVersion", plat::Variant::FromString(Text(major, minor, build, day, month, year)));
    }
    void SetPublisherData(std::intptr_t data) override {
        plat::Variant v;
        v.vt = plat::VT_I8;
        v.llVal = data;
        Set(u"PublisherData", std::move(v));
    }

private:
    static std::u16string Text(int major, int minor, int build, int day, int month, int year) {
        return plat::Format(u"%d.%d.%d %d/%d/%d", major, minor, build, day, month, year);
    }
};
