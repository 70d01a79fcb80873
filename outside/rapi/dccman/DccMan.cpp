// The connection manager over the simulated handheld's root folder.
#include "rapi/DccMan.h"
#include "platform/Files.h"
#include <QMetaObject>
#include <QPointer>
#include <sys/stat.h>

namespace rapi {

namespace {
// Turns the presence of the device root folder into calls on the advised sinks. The timer runs
// Poll, which calls Deliver when the folder's presence differs from the stored state;
// ReportConnection queues Deliver without that comparison. A reported state that contradicts the
// folder is therefore reversed by the next poll while watching runs.
constexpr DWORD kLoopbackAddress = 0x0100007Fu;  // what the report of a connection carries
}

DccMan::DccMan(QObject* parent) : QObject(parent) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

DccMan::~DccMan() = default;

DWORD DccMan::Advise(std::shared_ptr<IDccManSink> sink) {
    const DWORD cookie = nextCookie_++;
    sinks_[cookie] = std::move(sink);
    return cookie;
}

bool DccMan::Unadvise(DWORD cookie) { return sinks_.erase(cookie) != 0; }

bool DccMan::DevicePresent() {
    struct stat st{};
    return ::stat(plat::GetRoot(plat::Root::Device).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DccMan::Watch(int intervalMs) {
    if (intervalMs <= 0) {
        timer_.stop();
        return;
    }
    timer_.start(intervalMs);
    // The first check is queued instead of waiting a whole interval, and runs after the caller has
    // returned to the event loop.
    QMetaObject::invokeMethod(this, [this] { Poll(); }, Qt::QueuedConnection);
}

void DccMan::Poll() {
    const bool present = DevicePresent();
    if (present != connected_) Deliver(present);
}

void DccMan::ReportConnection(bool connected) {
    QPointer<DccMan> self(this);
    QMetaObject::invokeMethod(
        this, [self, connected] {
            if (self) self->Deliver(connected);
        },
        Qt::QueuedConnection);
}

void DccMan::Deliver(bool connected) {
    // Stored before the sinks are called, so a sink that asks IsConnected gets the new state.
    connected_ = connected;
    // A copy: a sink may unadvise itself while it is told.
    auto sinks = sinks_;
    for (auto& [cookie, sink] : sinks) {
        if (connected) sink->OnLogIpAddr(kLoopbackAddress);
        else sink->OnLogDisconnection();
    }
}

} // namespace rapi
