// The camera image event and its posting.
#include "camera/CameraImageEvent.h"
#include "bridge/ServiceClient.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "common/FileOps.h"
#include "platform/Files.h"
#include <new>

// Tells listeners about camera activity through a counted event that carries a code and two paths.
// PostCameraEvent creates it, hands it to the event hub and drops its own reference, so the event
// lives as long as others hold it. An event may also own its picture file, which then lasts no
// longer than the event.
std::atomic<int> CCameraImageEvent::live_{0};

namespace {
const plat::GUID& EventGuid() {
    static const plat::GUID guid = [] {
        plat::GUID g;
        plat::GuidFromString(kCameraImageEventId, g);
        return g;
    }();
    return guid;
}
} // namespace

CCameraImageEvent::CCameraImageEvent(int code, std::u16string targetPath, std::u16string filePath, bool deleteFile)
    : code_(code), targetPath_(std::move(targetPath)), filePath_(std::move(filePath)), deleteFile_(deleteFile) {
    ++live_;
}

CCameraImageEvent::~CCameraImageEvent() {
    // Listeners that need the file must use it while they still hold the event.
    if (deleteFile_ && !filePath_.empty()) {
        plat::DeleteFile(common::PlatformPathText(filePath_));
    }
    --live_;
}

plat::HRESULT CCameraImageEvent::QueryInterface(const plat::IID& iid, void** out) {
    if (out != nullptr && iid == EventGuid()) {
        AddRef();
        *out = static_cast<DataObjectInterface*>(this);
        return plat::S_OK;
    }
    return QelData::QueryInterface(iid, out);
}

const char16_t* CCameraImageEvent::GetID() { return kCameraImageEventId; }

void PostCameraEvent(int code, const std::u16string& targetPath, const std::u16string& filePath, bool deleteFile) {
    auto* event = new (std::nothrow) CCameraImageEvent(code, targetPath, filePath, deleteFile);
    if (event == nullptr) {
        return;
    }
    // This reference keeps the event alive throughout Post, whatever the hub does with it.
    event->AddRef();
    if (QelEventHub* hub = handheld::GetEventHub(1)) {
        hub->Post(event, 1, 0);
    }
    event->Release();
}
