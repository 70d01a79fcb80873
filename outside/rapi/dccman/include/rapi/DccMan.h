// The connection manager of the PC: tells an advised sink when the handheld is connected or
// disconnected. The handheld counts as connected while its root folder exists; the manager
// watches it by polling, and tests can report a change themselves. Every notification reaches
// the sink on the GUI thread.
#pragma once
#include "rapi/Rapi.h"
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

namespace rapi {

// The notifications in their published order; each answers S_OK (0).
class IDccManSink {
public:
    virtual ~IDccManSink() = default;
    virtual HRESULT OnLogIpAddr(DWORD address) = 0;
    virtual HRESULT OnLogTerminated() = 0;
    virtual HRESULT OnLogActive() = 0;
    virtual HRESULT OnLogInactive() = 0;
    virtual HRESULT OnLogAnswered() = 0;
    virtual HRESULT OnLogListen() = 0;
    virtual HRESULT OnLogDisconnection() = 0;
    virtual HRESULT OnLogError() = 0;
};

class DccMan : public QObject {
public:
    // Create on the GUI thread.
    explicit DccMan(QObject* parent = nullptr);
    ~DccMan() override;

    // The sink stays registered until Unadvise; a device already connected is reported at once
    // (queued) once watching runs. Answers the cookie (never 0).
    DWORD Advise(std::shared_ptr<IDccManSink> sink);
    bool Unadvise(DWORD cookie);

    // Polls the device root every intervalMs; 0 stops polling.
    void Watch(int intervalMs);
    // Reports a connection or disconnection now (from any thread); the state follows the report.
    void ReportConnection(bool connected);
    bool IsConnected() const { return connected_; }

    static bool DevicePresent();

private:
    void Poll();
    void Deliver(bool connected);

    QTimer timer_;
    bool connected_ = false;
    DWORD nextCookie_ = 1;
    std::map<DWORD, std::shared_ptr<IDccManSink>> sinks_;
};

} // namespace rapi
