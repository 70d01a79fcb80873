// The camera object's identity, flags, picture paths and picture storage.
#include "camera/CameraBase.h"
#include "bridge/HandheldFiles.h"
#include "bridge/ServiceClient.h"
#include "bridge/TimingScope.h"
#include "camera/CameraImageEvent.h"
#include "camera/EngineAccess.h"
#include "common/FileOps.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/ComClasses.h"
#include "platform/Files.h"
#include <cstdio>

// Holds what the camera object keeps between calls: the name of the current snapshot file, its
// target, the preview target and the image flag. A snapshot fills in the two names, SetImage hands
// the file to the system and passes it on to an event that deletes it, and DeleteSnapshotFile
// drops it without storing. Methods that touch these names take the object's lock, and some call
// each other while holding it, so the lock must stay re-entrant.
std::atomic<int> CCameraBase::live_{0};

DebugZones& CCameraBase::Zones() {
    static DebugZones zones(u"Camera_Sarto: ", ZONE_ERROR | ZONE_WARNING | ZONE_INFO | ZONE_INIT);
    return zones;
}

// COM is initialised for the constructing thread only; another thread that uses the camera needs
// its own initialisation.
CCameraBase::CCameraBase() {
    ++live_;
    plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
}

CCameraBase::~CCameraBase() {
    pictureFile_.clear();
    pictureTarget_.clear();
    --live_;
}

// The three ids all give the same CameraInterface pointer with one added reference. For an unknown
// id *out is left as it was.
plat::HRESULT CCameraBase::QueryInterface(const plat::IID& iid, void** out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    static const plat::GUID cameraGuid = [] {
        plat::GUID g;
        plat::GuidFromString(kCameraId, g);
        return g;
    }();
    if (iid == cameraGuid || iid == kIidHandheldObject || iid == kIidIUnknown) {
        AddRef();
        *out = static_cast<CameraInterface*>(this);
        return plat::S_OK;
    }
    return plat::E_NOINTERFACE;
}

// The flag of an existing measurement control wins over the stored one; imageFlag_ only answers
// while there is no control. The control comes with a reference that must be released here.
std::uint8_t CCameraBase::GetImageFlag() {
    if (QelMeasurementControl* control = handheld::GetExistingMeasurementControl()) {
        const std::uint8_t flag = control->GetImageFlag();
        control->Release();
        return flag;
    }
    return imageFlag_.load();
}

plat::HRESULT CCameraBase::FormatDate(const char16_t* text, plat::BSTR* out) {
    std::u16string format;
    if (QelSystem* system = handheld::GetSystem(1)) {
        plat::VARIANT value;
        if (system->GetSetting(u"General", u"User1", u"DateFormatString", &value)) {
            if (value.vt == plat::VT_BSTR) {
                format = plat::BstrView(value.bstrVal);
            }
            plat::VariantClear(&value);
        }
    }
    // Reached with an empty format when there is no system, no such setting, or a setting that is
    // not a string.
    if (format.empty()) {
        format = u"%m/%d/%y";
    }
    handheld::FormatDateText(text != nullptr ? text : u"", format, out);
    return plat::S_OK;
}

// Both system values must be above zero: 1 and 0 gives false, as does a camera that is not ready.
bool CCameraBase::IsCameraEnabled() {
    if (!IsReady()) {
        return false;
    }
    QelSystem* system = handheld::GetSystem(1);
    return system != nullptr && system->GetSystemValue(3004) > 0 && system->GetSystemValue(3003) > 0;
}

// Stores nothing and returns false; SetImage is the call that hands a picture over.
bool CCameraBase::StorePicture() {
    Locked locked(*this);
    return false;
}

bool CCameraBase::HasSnapshotFile() {
    Locked locked(*this);
    return IsReady() && DoesPathExist(pictureFile_);
}

void CCameraBase::DeleteSnapshotFile() {
    Locked locked(*this);
    // The name is cleared only along with an existing file, so a call while the camera is not
    // ready changes nothing.
    if (HasSnapshotFile()) {
        plat::DeleteFile(common::PlatformPathText(pictureFile_));
        pictureFile_.clear();
    }
}

void CCameraBase::SetPreviewTarget(HWND owner, const RECT* rect) {
    Locked locked(*this);
    previewOwner_ = owner;
    if (rect != nullptr) {
        previewRect_ = *rect;
    }
}

// On failure *out still receives an allocated empty string next to E_FAIL, so the caller has a
// string to free in both cases.
plat::HRESULT CCameraBase::GetSnapshotFileName(plat::BSTR* out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    const bool has = HasSnapshotFile();
    std::u16string name;
    if (has) {
        Locked locked(*this);
        name = pictureFile_;
    }
    *out = plat::SysAllocString(name.c_str());
    if (*out == nullptr) {
        throw std::bad_alloc();
    }
    return has ? plat::S_OK : plat::E_FAIL;
}

bool CCameraBase::SetImage(const char16_t* name) {
    Locked locked(*this);
    if (name == nullptr || *name == u'\0' || !HasSnapshotFile()) {
        return false;
    }
    {
        // Opened for appending: proves the file can be written without cutting it short.
        std::FILE* file = std::fopen(plat::NativePath(common::PlatformPathText(pictureFile_)).c_str(), "ab");
        if (file == nullptr) {
            return false;
        }
        std::fclose(file);
    }
    int crop[4] = {0, 0, 0, 0};
    int kind = 0;
    int size[2] = {0, 0};
    int offset[2] = {0, 0};
    QelSystem* system = handheld::GetSystem(1);
    if (system != nullptr) {
        system->GetCameraCropRect(&crop[0], &crop[1], &crop[2], &crop[3]);
        system->GetCameraCursor(&kind, size, offset, 1);
    }
    // Stays 0 when the renderer cannot be reached, which counts as not mirrored.
    int mirrored = 0;
    GetMirrorMode(&mirrored);
    if (mirrored != 0) {
        // Mirroring negates the left and right edges and swaps them, so left stays below right: 10
        // and 110 become -110 and -10. The old left is saved because the first assignment
        // overwrites it.
        const int left = crop[0];
        crop[0] = -crop[2];
        crop[2] = -left;
        offset[0] = -offset[0];
        offset[1] = -offset[1];
    }
    bool collimator = false;
    if (QelModeManager* modes = handheld::GetModeManager(1)) {
        QelMode* mode = nullptr;
        if (plat::Succeeded(modes->GetCurrentMode(&mode)) && mode != nullptr) {
            collimator = mode->IsCollimatorEnabled();
            mode->Release();
        }
    }
    // The cursor size is tripled unless a current mode reports its collimator enabled, so 40 by 20
    // becomes 120 by 60. No mode manager or no mode counts as not enabled.
    if (!collimator) {
        size[0] *= 3;
        size[1] *= 3;
    }
    const std::uint8_t flag = GetImageFlag();
    SetImageFlag(flag);
    // Only the lowest bit goes with the picture: 5 gives 1, 4 gives 0.
    const int flags = flag & 1;
    {
        handheld::TimingScope scope(handheld::trace::CameraLeak4, u"Begin scope: MovePictureToDB::SetImage",
                                    u"End scope: MovePictureToDB::SetImage");
        if (system != nullptr) {
            system->StoreCameraImage(name, pictureFile_.c_str(), 1, kind, size[0], size[1], offset[0], offset[1], crop[0],
                                     crop[1], crop[2], crop[3], flags);
        }
    }
    // Passing true makes the event delete the file when it is destroyed, so this must come after
    // StoreCameraImage has been given the file. The event has its own copies of both names, which
    // lets them be cleared next.
    PostCameraEvent(6, pictureTarget_, pictureFile_, true);
    pictureFile_.clear();
    pictureTarget_.clear();
    return true;
}
