// The server of port index 3: runs the handheld's camera for a TCP client, sets its overlays and
// sends preview frames and snapshot pictures with the acknowledged chunked transfer. It owns its
// camera object and its hidden preview window, both made and used on its own thread.
#pragma once
#include "bridge/RemXXX_CE_Port.h"
#include "devices/DirectShow.h"

class CameraInterface;
class CPreviewDlg;

class CRemCamera_CE_Port final : public CRemXXX_CE_Port {
public:
    // The priority of the camera's connection thread: the highest below time-critical.
    static constexpr int kThreadPriority = plat::THREAD_PRIORITY_HIGHEST;
    // Where the camera is told to write a snapshot.
    static constexpr const char16_t* kSnapshotTarget = u"\\Program Files\\Quelva\\Snapshot.jpg";
    // The payload each camera command needs; a shorter one is answered -1000 untouched.
    static std::size_t PayloadNeeded(int command);

    // Makes the camera object of a new server (one reference for the server, or null).
    using CameraCreator = plat::HRESULT (*)(CameraInterface** out, void* context);
    // Tests give their own camera; null restores the handheld's.
    static void SetCameraCreator(CameraCreator creator);

    CRemCamera_CE_Port(int portIndex, plat::SOCKET socket);
    ~CRemCamera_CE_Port() override;

protected:
    const char16_t* ClassName() const override { return u"CRemCamera_CE_Port"; }
    void HandleCommand(CRemCmdDataPacket& cmd) override;
    void OnConnectionEnd() override;

private:
    // The hidden preview window (made on first use) and its rectangle.
    void EnsurePreviewWindow(dshow::RECT& rect);
    void HidePreviewWindow();
    void StartPreview(const CRemCmdDataPacket& cmd);
    void GetPreviewFrame(const CRemCmdDataPacket& cmd);
    void TakeSnapshot(const CRemCmdDataPacket& cmd);
    // Sends the size word, the event-log marker (when given) and then the bytes; the log names
    // what is sent.
    void SendSizedBytes(const std::uint8_t* bytes, std::uint32_t size, const char16_t* what, const char16_t* marker);

    CameraInterface* camera_ = nullptr;
    CPreviewDlg* preview_ = nullptr;
    plat::HANDLE frameSent_ = nullptr;
    int frameCounter_ = 0;
};
