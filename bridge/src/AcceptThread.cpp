// The accept thread of the main dialog: the listening socket, the port-index handshake, one
// server per index, reaping, and the end of the program once the full set of connections is over.
#include "camera/RemCamera_CE_Port.h"
#include "bridge/RemI2C_CE_Port.h"
#include "bridge/RemUSB_CE_Port.h"
#include "bridge/SartoCommDlg.h"
#include "bridge/SocketErrorText.h"
#include "bridge/ByteOrder.h"
#include "platform/Time.h"
#include "ports/I2CBusPort.h"
#include "ports/XRFUSBPort.h"
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <vector>

namespace {

int Tick() { return static_cast<int>(plat::GetTickCount()); }

bool SetBlocking(plat::SOCKET s, bool blocking) {
    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0) {
        plat::WSASetLastError(plat::WsaErrorFromErrno(errno));
        return false;
    }
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(s, F_SETFL, wanted) != 0) {
        plat::WSASetLastError(plat::WsaErrorFromErrno(errno));
        return false;
    }
    return true;
}

void SendAnswer(plat::SOCKET s, std::uint8_t answer) {
    // A client that has gone cannot be told; the failure is of no consequence.
    plat::Send(s, &answer, 1);
}

struct IndexInfo {
    const char16_t* statusLine;
    const char16_t* debugLine;
    const char16_t* name;
};
constexpr IndexInfo kIndexInfo[kPortCount] = {
    {u"Accepted I2C bus 1 connection", u"SartoCommDlg: Accepting I2C bus 1 connection\r\n", u"I2C bus 1"},
    {u"Accepted I2C bus 2 connection", u"SartoCommDlg: Accepting I2C bus 2 connection\r\n", u"I2C bus 2"},
    {u"Accepted USB connection", u"SartoCommDlg: Accepting USB connection\r\n", u"USB"},
    {u"Accepted Camera connection", u"SartoCommDlg: Accepting Camera connection\r\n", u"Camera"},
};

// How long a reconnect waits for the server of the client that has gone to finish.
constexpr std::uint64_t kGoneServerWaitMs = 2000;

// A client that closes and connects again at once may be seen connecting before its close:
// on a busy machine the two travel separately, even on loopback. So the new connection waits a
// little for the close before it is taken for a second client; the accept thread goes on with
// the others meanwhile.
constexpr std::uint64_t kCloseGraceMs = 250;
// The accept thread's turn while a connection waits for that close.
constexpr int kGraceTurnMs = 5;

// True when the client at the other end has closed or shut down its sending side; never waits.
bool PeerHasClosed(plat::SOCKET s) {
    if (s == plat::INVALID_SOCKET) {
        return false;
    }
    pollfd fd{s, POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

bool CSartoCommDlg::StartAcceptThread() {
    if (thread_ != nullptr) {
        return false;
    }
    thread_ = plat::CreateThread(&CSartoCommDlg::AcceptThreadEntry, this);
    return thread_ != nullptr;
}

plat::DWORD CSartoCommDlg::AcceptThreadEntry(void* self) {
    static_cast<CSartoCommDlg*>(self)->AcceptThread();
    return 0;
}

void CSartoCommDlg::RequestStop() { stop_.store(true); }

bool CSartoCommDlg::WaitForQuit(plat::DWORD ms) {
    std::unique_lock<std::mutex> lock(quitMutex_);
    return quitSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return quit_.load(); });
}

void CSartoCommDlg::PostQuit() {
    {
        std::lock_guard<std::mutex> lock(quitMutex_);
        quit_.store(true);
    }
    quitSignal_.notify_all();
}

bool CSartoCommDlg::SetupSocket(plat::SOCKET& out) {
    Zones().Print(ZONE_FUNCTION, u"SartoCommDlg: [%d] SetupSocket+\r\n", Tick());
    winsockStarted_ = false;
    if (plat::WSAStartup() != 0) {
        return false;
    }
    winsockStarted_ = true;
    Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] Winsock init\r\n", Tick());
    AddStatusLine(u"Winsock initialized");
    out = plat::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (out == plat::INVALID_SOCKET) {
        plat::WSACleanup();
        winsockStarted_ = false;
        return false;
    }
    plat::SetReuseAddress(out, true);
    Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] Socket created\r\n", Tick());
    AddStatusLine(u"Socket created");
    if (plat::Bind(out, reinterpret_cast<const sockaddr*>(&options_.listenAddress), sizeof options_.listenAddress) != 0) {
        plat::CloseSocket(out);
        out = plat::INVALID_SOCKET;
        plat::WSACleanup();
        winsockStarted_ = false;
        return false;
    }
    Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] Socket bound\r\n", Tick());
    AddStatusLine(u"Socket bound");
    Zones().Print(ZONE_FUNCTION, u"SartoCommDlg: [%d] SetupSocket-\r\n", Tick());
    return true;
}

CXRFPort* CSartoCommDlg::HardwareFor(std::uint32_t index) const {
    switch (index) {
    case kPortI2C1: return i2c1_.get();
    case kPortI2C2: return i2c2_.get();
    case kPortUSB: return usb_.get();
    default: return nullptr;
    }
}

bool CSartoCommDlg::ReapFinishedServers() {
    bool all = true;
    for (std::uint32_t index = 0; index < kPortCount; ++index) {
        auto& slot = slots_[index];
        if (slot && slot->IsFinished()) {
            slot.reset();
            connections_[index] = plat::INVALID_SOCKET;
        }
        if (IsServedIndex(index) && !slot) {
            all = false;
        }
    }
    return all;
}

bool CSartoCommDlg::ReapServerOfGoneClient(std::uint32_t index, bool mayWait) {
    auto& slot = slots_[index];
    if (!slot) {
        return true;
    }
    // A server whose client left may already have ended on its own before the client came back:
    // its client is gone all the same, and a full set it belonged to is over.
    const bool ended = slot->IsFinished();
    if (!ended && !PeerHasClosed(connections_[index])) {
        return !mayWait;
    }
    bool fullSet = true;
    for (std::uint32_t i = 0; i < kPortCount; ++i) {
        if (i != index && IsServedIndex(i) && (!slots_[i] || slots_[i]->IsFinished())) {
            fullSet = false;
        }
    }
    if (!ended) {
        slot->Stop();
        const std::uint64_t until = plat::GetTickCount64() + kGoneServerWaitMs;
        while (!slot->IsFinished() && plat::GetTickCount64() < until) {
            plat::Sleep(1);
        }
    }
    if (slot->IsFinished()) {
        slot.reset();
        connections_[index] = plat::INVALID_SOCKET;
        // The full set is over even though its client came straight back.
        fullSetEnded_ = fullSetEnded_ || fullSet;
    }
    return true;
}

std::u16string CSartoCommDlg::ConnectionStatusText() const {
    std::u16string names;
    bool all = true;
    for (std::uint32_t index = 0; index < kPortCount; ++index) {
        if (!IsServedIndex(index)) {
            continue;
        }
        if (!slots_[index]) {
            all = false;
            continue;
        }
        names += names.empty() ? u"Connected: " : u", ";
        names += kIndexInfo[index].name;
    }
    if (all) {
        return u"Connected";
    }
    return names.empty() ? u"Waiting for connection" : names;
}

void CSartoCommDlg::Refuse(plat::SOCKET socket, std::uint8_t answer, std::u16string_view line) {
    SendAnswer(socket, answer);
    AddStatusLine(line);
    plat::CloseSocket(socket);
}

bool CSartoCommDlg::ServeIndex(plat::SOCKET socket, std::uint32_t index, bool mayWait) {
    if (!IsServedIndex(index)) {
        Refuse(socket, kIndexAccepted, u"Unknown socket attempted to connect");
        return true;
    }
    if (!ReapServerOfGoneClient(index, mayWait)) {
        return false;
    }
    if (fullSetEnded_) {
        Refuse(socket, kIndexRefused, u"Connection refused: port already in use");
        return true;
    }
    auto& slot = slots_[index];
    if (slot && slot->IsFinished()) {
        slot.reset();
        connections_[index] = plat::INVALID_SOCKET;
    }
    if (slot) {
        // The first connection keeps its port; a second one is neither served nor kept.
        Refuse(socket, kIndexRefused, u"Connection refused: port already in use");
        return true;
    }
    SendAnswer(socket, kIndexAccepted);
    connections_[index] = socket;
    Zones().Print(ZONE_INFO, kIndexInfo[index].debugLine);
    std::unique_ptr<CRemXXX_CE_Port> server;
    int priority = plat::THREAD_PRIORITY_NORMAL;
    if (index == kPortCamera) {
        server = std::make_unique<CRemCamera_CE_Port>(static_cast<int>(index), socket);
        priority = CRemCamera_CE_Port::kThreadPriority;
    } else if (index == kPortUSB) {
        server = std::make_unique<CRemUSB_CE_Port>(static_cast<int>(index), HardwareFor(index), socket);
    } else {
        server = std::make_unique<CRemI2C_CE_Port>(static_cast<int>(index), HardwareFor(index), socket);
    }
    if (server->Start(priority)) {
        slot = std::move(server);
    } else {
        server.reset();  // closes the socket
        connections_[index] = plat::INVALID_SOCKET;
    }
    AddStatusLine(kIndexInfo[index].statusLine);
    return true;
}

bool CSartoCommDlg::DecidePending(Pending& pending, std::uint64_t now) {
    if (pending.graceUntil == 0) {
        pending.graceUntil = now + kCloseGraceMs;
    }
    return ServeIndex(pending.socket, byteorder::GetLE32(pending.bytes), now < pending.graceUntil);
}

bool CSartoCommDlg::ProgressPending(Pending& pending, std::uint64_t now) {
    const int n = plat::Recv(pending.socket, pending.bytes + pending.received, 4 - pending.received, MSG_DONTWAIT);
    if (n > 0) {
        pending.received += n;
        if (pending.received < 4) {
            return true;
        }
        return !DecidePending(pending, now);
    }
    if (n == 0) {
        // Closed before the whole index came: answered like an index outside the table.
        Refuse(pending.socket, kIndexAccepted, u"Unknown socket attempted to connect");
        return false;
    }
    if (plat::WSAGetLastError() == plat::WSAEWOULDBLOCK) {
        return true;
    }
    Refuse(pending.socket, kIndexRefused, u"Failed to accept connection\n");
    return false;
}

void CSartoCommDlg::AcceptThread() {
    status_.SetStatusText(u"Initializing");
    plat::SOCKET listener = plat::INVALID_SOCKET;
    std::vector<Pending> pending;
    if (!SetupSocket(listener)) {
        PostQuit();
        return;
    }
    listeningPort_.store(plat::LocalPort(listener));

    bool allBefore = false;
    std::u16string shown = u"Waiting for connection";
    if (!SetBlocking(listener, false)) {
        AddStatusLine(SocketErrorText());
        goto exit;
    }
    OpenPorts();
    AddStatusLine(u"Waiting for connection");
    status_.SetStatusText(u"Waiting for connection");
    if (plat::Listen(listener, options_.backlog) != 0) {
        goto exit;
    }

    for (;;) {
        bool all = ReapFinishedServers();
        if ((all != allBefore && !all) || fullSetEnded_) {
            break;  // the full set of connections is over
        }
        allBefore = all;
        ReapFinishedServers();
        if (std::u16string text = ConnectionStatusText(); text != shown) {
            status_.SetStatusText(text);
            shown = std::move(text);
        }
        if (stop_.load()) {
            break;
        }

        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        bool waiting = false;
        for (const Pending& p : pending) {
            // One whose whole index came reads nothing more before its answer.
            const bool whole = p.received == 4;
            waiting = waiting || whole;
            fds.push_back({p.socket, static_cast<short>(whole ? 0 : POLLIN), 0});
        }
        ::poll(fds.data(), fds.size(), waiting ? kGraceTurnMs : 100);

        const std::uint64_t now = plat::GetTickCount64();
        std::vector<Pending> still;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& p = pending[i];
            if (p.received == 4) {
                if (DecidePending(p, now)) {
                    continue;
                }
            } else if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ProgressPending(p, now)) {
                continue;
            }
            if (p.received < 4 && now >= p.deadline) {
                // A silent client is not allowed to hold its connection.
                Refuse(p.socket, kIndexRefused, u"Failed to accept connection\n");
                continue;
            }
            still.push_back(p);
        }
        pending.swap(still);
        // A set made whole in this turn counts as seen: one of it may leave before the next turn
        // looks, and the program must still end then.
        if (!allBefore) {
            allBefore = true;
            for (std::uint32_t index = 0; index < kPortCount; ++index) {
                allBefore = allBefore && (!IsServedIndex(index) || slots_[index] != nullptr);
            }
        }

        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const plat::SOCKET accepted = plat::Accept(listener, nullptr, nullptr);
        if (accepted == plat::INVALID_SOCKET) {
            const int error = plat::WSAGetLastError();
            if (error == plat::WSAEWOULDBLOCK || error == plat::WSAECONNABORTED || error == plat::WSAEINTR) {
                continue;
            }
            status_.SetStatusText(u"Error Connecting");
            AddStatusLine(u"Error connecting");
            break;
        }
        if (!SetBlocking(accepted, true)) {
            AddStatusLine(SocketErrorText());
            plat::CloseSocket(accepted);
            break;
        }
        if (pending.size() >= options_.maxPendingConnections) {
            Refuse(accepted, kIndexRefused, u"Failed to accept connection\n");
            continue;
        }
        pending.push_back({accepted, {0, 0, 0, 0}, 0, now + options_.indexTimeoutMs});
    }

exit:
    AddStatusLine(u"Exit label");
    status_.SetStatusText(u"Exiting");
    // Every connection ends with the program: servers finish their closing work (the shutter).
    for (auto& slot : slots_) {
        if (slot) {
            slot->Stop();
        }
    }
    for (auto& slot : slots_) {
        slot.reset();
    }
    connections_.fill(plat::INVALID_SOCKET);
    for (const Pending& p : pending) {
        plat::CloseSocket(p.socket);
    }
    if (listener != plat::INVALID_SOCKET) {
        plat::CloseSocket(listener);
    }
    if (winsockStarted_) {
        plat::WSACleanup();
        winsockStarted_ = false;
    }
    PostQuit();
}
