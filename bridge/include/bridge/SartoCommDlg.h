// The bridge's main dialog without its window: the hardware ports it opens and keeps, the status
// it shows, and the accept thread that serves TCP port 5000 until the client's full set of
// connections is over.
#pragma once
#include "bridge/DebugZones.h"
#include "bridge/RemCommands.h"
#include "bridge/RemXXX_CE_Port.h"
#include "bridge/StatusModel.h"
#include "platform/Kernel.h"
#include "platform/Sockets.h"
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>

class CXRFPort;
class CXRFUSBPort;
class I2CBusPort;

struct BridgeOptions {
    // The address and port to listen on; all interfaces, port 5000 unless restricted.
    sockaddr_in listenAddress = DefaultListenAddress();
    int backlog = 1;
    // How long a new connection may take to send its port index.
    plat::DWORD indexTimeoutMs = 5000;
    // Connections waiting for their index at the same time; more are refused.
    std::size_t maxPendingConnections = 32;

    static sockaddr_in DefaultListenAddress();
};

class CSartoCommDlg {
public:
    explicit CSartoCommDlg(StatusModel& status, BridgeOptions options = {});
    // Ends the accept thread (its exit stops every server) and closes the ports.
    ~CSartoCommDlg();
    CSartoCommDlg(const CSartoCommDlg&) = delete;
    CSartoCommDlg& operator=(const CSartoCommDlg&) = delete;

    // The dialog module's debug zones ("SartoCommDlg: ", mask 0x3FF at start).
    static DebugZones& Zones();

    // Opens both I2C buses and the DPP link with its probe and power-cycle recovery; true when the
    // DPP link is open and answers.
    bool OpenPorts();
    void AddStatusLine(std::u16string_view text) { status_.AddStatusLine(text); }

    // Starts the accept thread.
    bool StartAcceptThread();
    // Asks the accept thread to end as if its connections were over (window closed, signal).
    void RequestStop();
    // True once the accept thread has posted its quit; waits up to ms for it.
    bool WaitForQuit(plat::DWORD ms);
    bool QuitPosted() const { return quit_.load(); }
    // The port the listening socket is bound to; 0 until it is.
    int ListeningPort() const { return listeningPort_.load(); }

    // The ports opened by OpenPorts (null when they did not open).
    CXRFUSBPort* UsbPort() const { return usb_.get(); }
    I2CBusPort* I2CPort(int bus) const { return bus == 0 ? i2c1_.get() : i2c2_.get(); }

    // The indexes this build serves; every other index is refused. The full set of connections
    // is all of them open at once.
    static bool IsServedIndex(std::uint32_t index) { return index <= kPortCamera; }

private:
    struct Pending {
        plat::SOCKET socket;
        std::uint8_t bytes[4];
        int received;
        std::uint64_t deadline;
        // Set once the whole index came for a busy index: until then the earlier client's close
        // may still arrive, and the connection waits beside the others for it.
        std::uint64_t graceUntil = 0;
    };

    static plat::DWORD AcceptThreadEntry(void* self);
    void AcceptThread();
    bool SetupSocket(plat::SOCKET& out);
    // Destroys finished servers; true when every served index holds one.
    bool ReapFinishedServers();
    // A client that reconnects right after closing may find its earlier server still winding
    // down: once that server's client has gone, the server is ended and reaped here (waiting a
    // bounded time for it), so the new connection is judged on a free index. Never waits for the
    // close itself: false while the earlier client is still there and mayWait allows more time.
    bool ReapServerOfGoneClient(std::uint32_t index, bool mayWait);
    // The status text for the servers in the slots: "Connected" for the full set, the connected
    // ones for fewer, "Waiting for connection" for none.
    std::u16string ConnectionStatusText() const;
    // One step of a connection's index handshake; false when it is over (served or refused).
    bool ProgressPending(Pending& pending, std::uint64_t now);
    // Serves or refuses the connection for its whole index; false (nothing sent) while a busy
    // index's grace for its earlier client's close lasts.
    bool DecidePending(Pending& pending, std::uint64_t now);
    bool ServeIndex(plat::SOCKET socket, std::uint32_t index, bool mayWait);
    void Refuse(plat::SOCKET socket, std::uint8_t answer, std::u16string_view line);
    CXRFPort* HardwareFor(std::uint32_t index) const;
    void PostQuit();

    StatusModel& status_;
    const BridgeOptions options_;
    std::unique_ptr<CXRFUSBPort> usb_;
    std::unique_ptr<I2CBusPort> i2c1_;
    std::unique_ptr<I2CBusPort> i2c2_;
    std::array<plat::SOCKET, kPortCount> connections_;
    std::array<std::unique_ptr<CRemXXX_CE_Port>, kPortCount> slots_;
    // Set when a reconnect broke the full set of connections; the accept thread then ends.
    bool fullSetEnded_ = false;
    bool winsockStarted_ = false;
    plat::HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> listeningPort_{0};
    std::mutex quitMutex_;
    std::condition_variable quitSignal_;
};
