// The camera port server: command handling, frames and snapshots.
#include "camera/RemCamera_CE_Port.h"
#include "bridge/ByteOrder.h"
#include "camera/Camera_Sarto.h"
#include "camera/PreviewDlg.h"
#include "common/FileOps.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include <atomic>
#include <vector>

namespace {

int Tick() { return static_cast<int>(plat::GetTickCount()); }

std::atomic<CRemCamera_CE_Port::CameraCreator> g_cameraCreator{nullptr};

int PayloadInt(const CRemCmdDataPacket& cmd, std::size_t offset) {
    return static_cast<int>(byteorder::GetLE32(cmd.Payload() + offset));
}

} // namespace

std::size_t CRemCamera_CE_Port::PayloadNeeded(int command) {
    switch (command) {
    case CmdSetHasCamera: return 1;
    case CmdShowCrossHairs:
    case CmdShowEllipse: return 9;
    case CmdSetSrcRect: return 16;
    case CmdShowGrid: return 17;
    default: return 0;
    }
}

void CRemCamera_CE_Port::SetCameraCreator(CameraCreator creator) { g_cameraCreator.store(creator); }

CRemCamera_CE_Port::CRemCamera_CE_Port(int portIndex, plat::SOCKET socket) : CRemXXX_CE_Port(portIndex, socket) {
    const CameraCreator creator = g_cameraCreator.load();
    (creator != nullptr ? creator : &CCamera_Sarto::CreateCamera)(&camera_, nullptr);
    frameSent_ = plat::CreateEvent(false, false, u"hFrameSent");
}

CRemCamera_CE_Port::~CRemCamera_CE_Port() {
    Join();
    if (camera_ != nullptr) {
        camera_->Release();
        camera_ = nullptr;
    }
    if (frameSent_ != nullptr) {
        plat::CloseHandle(frameSent_);
        frameSent_ = nullptr;
    }
}

void CRemCamera_CE_Port::EnsurePreviewWindow(RECT& rect) {
    if (preview_ == nullptr) {
        auto* dialog = new CPreviewDlg(nullptr);
        if (dialog->Create(CPreviewDlg::kTemplateId, nullptr)) {
            preview_ = dialog;
        } else {
            dialog->DestroyWindow();
        }
    }
    rect = {};
    if (preview_ != nullptr) {
        preview_->ShowWindow(false);
        preview_->GetWindowRect(&rect);
    }
}

void CRemCamera_CE_Port::HidePreviewWindow() {
    if (preview_ != nullptr) {
        preview_->ShowWindow(false);
    }
}

void CRemCamera_CE_Port::HandleCommand(CRemCmdDataPacket& cmd) {
    const std::size_t needed = PayloadNeeded(cmd.command);
    if (needed > 0 && (cmd.PayloadSize() < needed || camera_ == nullptr)) {
        // Nothing is read past what came; the camera is not asked.
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: CAM RecvCmd=%s short payload %d of %d\r\n", CommandName(cmd.command),
                      static_cast<int>(cmd.PayloadSize()), static_cast<int>(needed));
        SendResponse(cmd, kResultCameraFailed, 0);
        return;
    }
    switch (cmd.command) {
    case CmdFlush:
        SendResponse(cmd, kResultOk, 0);
        break;
    case CmdCloseApp:
        SendResponse(cmd, kResultOk, 0);
        ShutdownSending();
        break;
    case CmdSetHasCamera:
        Zones().Print(ZONE_STATE, u"RemXXX_CE: [%d] CAM RecvCmd=%s to value=%d\r\n", Tick(), CommandName(cmd.command),
                      cmd.Payload()[0]);
        camera_->SetHasCamera(cmd.Payload()[0]);
        SendResponse(cmd, kResultOk, 0);
        break;
    case CmdCheckCamera:
        if (camera_ != nullptr) {
            camera_->HasCamera();
        }
        SendResponse(cmd, kResultOk, 0);
        break;
    case CmdInitializeCamera: {
        const bool ok = camera_ != nullptr && plat::Succeeded(camera_->InitializeCamera(1));
        if (!ok) {
            Zones().Print(ZONE_ERROR, u"RemXXX_CE: CAM RecvCmd=%s Error CmdInitializeCamera\r\n", CommandName(cmd.command));
        }
        SendResponse(cmd, ok ? kResultOk : kResultCameraFailed, 0);
        break;
    }
    case CmdStartPreview:
        StartPreview(cmd);
        break;
    case CmdStopPreview:
        if (camera_ != nullptr) {
            camera_->StopPreview();
        }
        HidePreviewWindow();
        SendResponse(cmd, kResultOk, 0);
        break;
    case CmdGetPreviewFrame:
        GetPreviewFrame(cmd);
        break;
    case CmdTakeSnapshot:
        TakeSnapshot(cmd);
        break;
    case CmdShowCrossHairs:
    case CmdShowEllipse: {
        const bool crossHairs = cmd.command == CmdShowCrossHairs;
        const int on = cmd.Payload()[8];
        Zones().Print(ZONE_INFO, crossHairs ? u"RemXXX_CE: CrossHairs %s\r\n" : u"RemXXX_CE: Ellipse %s\r\n",
                      on != 0 ? u"on" : u"off");
        (camera_->*(crossHairs ? &CameraInterface::ShowCrossHairsCursor : &CameraInterface::ShowEllipse))(
            on, PayloadInt(cmd, 0), PayloadInt(cmd, 4), 0, 0);
        SendResponse(cmd, kResultOk, 0);
        break;
    }
    case CmdSetSrcRect: {
        const RECT rect{PayloadInt(cmd, 0), PayloadInt(cmd, 4), PayloadInt(cmd, 8), PayloadInt(cmd, 12)};
        Zones().Print(ZONE_INFO, u"RemXXX_CE: SrcRect %d/%d -- %d/%d\r\n", rect.left, rect.top, rect.right, rect.bottom);
        camera_->SetSrcRect(&rect);
        SendResponse(cmd, kResultOk, 0);
        break;
    }
    case CmdShowGrid: {
        const int on = cmd.Payload()[16];
        Zones().Print(ZONE_INFO, u"RemXXX_CE: Grid %s\r\n", on != 0 ? u"on" : u"off");
        camera_->ShowGrid(on, PayloadInt(cmd, 8), PayloadInt(cmd, 12), PayloadInt(cmd, 4), PayloadInt(cmd, 0));
        SendResponse(cmd, kResultOk, 0);
        break;
    }
    default:
        UnexpectedCommand();
    }
}

void CRemCamera_CE_Port::StartPreview(const CRemCmdDataPacket& cmd) {
    if (camera_ == nullptr || plat::Failed(camera_->InitializeCamera(1))) {
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: CAM Error Initialize\r\n");
        HidePreviewWindow();
        SendResponse(cmd, kResultCameraFailed, 0);
        return;
    }
    RECT rect;
    EnsurePreviewWindow(rect);
    if (camera_->StartPreview(preview_ != nullptr ? preview_->GetSafeHwnd() : nullptr, &rect)) {
        SendResponse(cmd, kResultOk, 0);
    } else {
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: CAM Error CmdStartPreview\r\n");
        SendResponse(cmd, kResultCameraFailed, 0);
    }
}

void CRemCamera_CE_Port::SendSizedBytes(const std::uint8_t* bytes, std::uint32_t size, const char16_t* what,
                                        const char16_t* marker) {
    std::uint8_t sizeWord[4];
    byteorder::PutLE32(sizeWord, size);
    if (SendData(sizeWord, 4) != 4) {
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: Error sending size of %s\r\n", what);
    }
    if (marker != nullptr) {
        EventLogPrintf(marker, frameCounter_);
    }
    const int sent = SendData(bytes, static_cast<int>(size));
    if (sent < static_cast<int>(size)) {
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: Error sent %d of %d for %s\r\n", sent, static_cast<int>(size), what);
    }
}

void CRemCamera_CE_Port::GetPreviewFrame(const CRemCmdDataPacket& cmd) {
    Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] CmdGetPreviewFrame+\r\n", Tick());
    ++frameCounter_;
    EventLogPrintf(u"S-F-Gr %x\n", frameCounter_);
    std::uint32_t size = 0;
    const std::uint8_t* data = nullptr;
    if (camera_ != nullptr && camera_->GrabPreviewFrame(&size, &data) && size > 4 && data != nullptr) {
        EventLogPrintf(u"S-Gr-Re %x\n", frameCounter_);
        SendResponse(cmd, kResultOk, 0);
        EventLogPrintf(u"S-Re-Hd %x\n", frameCounter_);
        // Straight from the renderer's buffer, which stays as it is until the next grab.
        SendSizedBytes(data, size, u"bitmap", u"S-Hd-Im %x\n");
    } else {
        SendResponse(cmd, kResultCameraFailed, 0);
    }
    EventLogPrintf(u"S-Im-F %x\n", frameCounter_);
    plat::SetEvent(frameSent_);
    Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] CmdGetPreviewFrame-\r\n", Tick());
}

void CRemCamera_CE_Port::TakeSnapshot(const CRemCmdDataPacket& cmd) {
    Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] CmdTakeSnapshot+\r\n", Tick());
    if (camera_ != nullptr) {
        camera_->InitializeCamera(1);
        RECT rect;
        EnsurePreviewWindow(rect);
        camera_->StartPreview(preview_ != nullptr ? preview_->GetSafeHwnd() : nullptr, &rect);
    }
    std::vector<std::uint8_t> picture;
    bool ready = camera_ != nullptr && camera_->SnapPicture(kSnapshotTarget);
    if (ready) {
        plat::BSTR name = nullptr;
        ready = plat::Succeeded(camera_->GetSnapshotFileName(&name));
        const std::u16string file(plat::BstrView(name));
        plat::SysFreeString(name);
        // Read whole before the answer, so a file that cannot be read is a failure, not a short transfer.
        ready = ready && plat::ReadFileAll(plat::NativePath(common::PlatformPathText(file)), picture) && !picture.empty();
        if (ready) {
            Zones().Print(ZONE_STATE, u"RemXXX_CE: [%d] file %s, size=%d\r\n", Tick(), file.c_str(),
                          static_cast<int>(picture.size()));
        }
    }
    // The picture travels in memory from here on; its file is not left behind.
    if (camera_ != nullptr && camera_->HasSnapshotFile()) {
        camera_->DeleteSnapshotFile();
    }
    if (ready) {
        SendResponse(cmd, kResultOk, 0);
        SendSizedBytes(picture.data(), static_cast<std::uint32_t>(picture.size()), u"snapshot", nullptr);
    } else {
        SendResponse(cmd, kResultCameraFailed, 0);
    }
    if (camera_ != nullptr) {
        camera_->StopPreview();
    }
    HidePreviewWindow();
    Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] CmdTakeSnapshot-\r\n", Tick());
}

void CRemCamera_CE_Port::OnConnectionEnd() {
    if (frameSent_ != nullptr) {
        plat::CloseHandle(frameSent_);
        frameSent_ = nullptr;
    }
    if (preview_ != nullptr) {
        preview_->DestroyWindow();
        preview_ = nullptr;
    }
    if (camera_ != nullptr) {
        camera_->Release();
        camera_ = nullptr;
    }
}
