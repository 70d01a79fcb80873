// The system service's camera geometry and camera images.
#include "CameraImageStore.h"
#include "SystemService.h"
#include "common/FileOps.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {
// Keeps the camera's crop, cursor and auxiliary rectangle as separate integer settings, and moves
// pictures between files and the results database. The rectangle and cursor methods take the
// mutex, then give the two Locked helpers a key list and an array that must follow the same order.
// StoreCameraImage and ExportResultImage are counterparts that carry the picture together with its
// geometry, and both do their file work outside the lock. GetPositionRecord stands apart and
// answers from a fixed table.
constexpr const char16_t* kSection = u"Camera";
constexpr const char16_t* kProfile = u"System";
} // namespace

// The caller holds mutex_ and supplies room for one int per key. Nothing is reported for a missing
// setting; its value is simply 0.
void SystemService::ReadCameraValuesLocked(std::initializer_list<const char16_t*> keys, int* values) {
    int i = 0;
    for (const char16_t* key : keys) {
        values[i] = 0;
        if (auto text = ReadSettingLocked(kSection, kProfile, key)) {
            // Only the leading decimal number counts: "12px" gives 12, and text that starts with
            // no number gives 0.
            values[i] = static_cast<int>(std::strtol(plat::ToUtf8(*text).c_str(), nullptr, 10));
        }
        ++i;
    }
}

plat::HRESULT SystemService::WriteCameraValuesLocked(std::initializer_list<const char16_t*> keys, const int* values) {
    int i = 0;
    plat::HRESULT result = plat::S_OK;
    for (const char16_t* key : keys) {
        const std::u16string text = plat::FromUtf8(std::to_string(values[i]));
        const bool last = i + 1 == static_cast<int>(keys.size());
        // The last argument is true for each key but the final one, so four keys pass true, true,
        // true, false and the end of the group is marked.
        const plat::HRESULT hr = WriteSettingLocked(kSection, kProfile, key, text.c_str(), !last);
        if (plat::Failed(hr)) {
            // A failure does not stop the loop. The remaining keys are still written, and the
            // caller gets the last failure, so a failed call may have changed part of the group.
            result = hr;
        }
        ++i;
    }
    return result;
}

plat::HRESULT SystemService::GetCameraCropRect(int* left, int* top, int* right, int* bottom) {
    if (!left || !top || !right || !bottom) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    int v[4];
    ReadCameraValuesLocked({u"CropLeft", u"CropTop", u"CropRight", u"CropBottom"}, v);
    *left = v[0];
    *top = v[1];
    *right = v[2];
    *bottom = v[3];
    return plat::S_OK;
}

plat::HRESULT SystemService::SetCameraCropRect(int left, int top, int right, int bottom) {
    std::lock_guard lock(mutex_);
    const int v[4] = {left, top, right, bottom};
    return WriteCameraValuesLocked({u"CropLeft", u"CropTop", u"CropRight", u"CropBottom"}, v);
}

plat::HRESULT SystemService::GetCameraCursor(int* kind, int size[2], int offset[2], int) {
    // The pointers are checked before the lock is taken, and nothing is written to the caller's
    // arrays on this path.
    if (!kind || !size || !offset) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    int v[5];
    ReadCameraValuesLocked({u"CursorKind", u"CursorSizeX", u"CursorSizeY", u"CursorOffsetX", u"CursorOffsetY"}, v);
    *kind = v[0];
    size[0] = v[1];
    size[1] = v[2];
    offset[0] = v[3];
    offset[1] = v[4];
    return plat::S_OK;
}

plat::HRESULT SystemService::SetCameraCursor(int kind, const int size[2], const int offset[2]) {
    if (!size || !offset) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    // The order here has to match the keys below and the unpacking in GetCameraCursor: kind, size
    // X and Y, offset X and Y.
    const int v[5] = {kind, size[0], size[1], offset[0], offset[1]};
    return WriteCameraValuesLocked({u"CursorKind", u"CursorSizeX", u"CursorSizeY", u"CursorOffsetX", u"CursorOffsetY"},
                                   v);
}

plat::HRESULT SystemService::SetAuxCameraRect(int left, int top, int right, int bottom) {
    std::lock_guard lock(mutex_);
    const int v[4] = {left, top, right, bottom};
    return WriteCameraValuesLocked({u"AuxLeft", u"AuxTop", u"AuxRight", u"AuxBottom"}, v);
}

plat::HRESULT SystemService::StoreCameraImage(const char16_t* name, const char16_t* file, int, int cursorKind,
                                              int sizeX, int sizeY, int offsetX, int offsetY, int left, int top,
                                              int right, int bottom, int flags) {
    if (!name || !*name || !file || !*file) return plat::E_INVALIDARG;
    std::vector<std::uint8_t> jpeg;
    // An empty file is reported like a missing one, so a picture without bytes never reaches the
    // database.
    if (!plat::ReadFileAll(plat::NativePath(common::PlatformPathText(file)), jpeg) || jpeg.empty()) {
        return plat::HresultFromWin32(plat::ERROR_FILE_NOT_FOUND);
    }
    CameraImageGeometry g;
    g.cursorKind = cursorKind;
    g.cursorSize[0] = sizeX;
    g.cursorSize[1] = sizeY;
    g.cursorOffset[0] = offsetX;
    g.cursorOffset[1] = offsetY;
    g.crop[0] = left;
    g.crop[1] = top;
    g.crop[2] = right;
    g.crop[3] = bottom;
    g.flags = flags;
    // Taken only now, so reading the file does not hold up other users of the database.
    std::lock_guard lock(mutex_);
    if (!EnsureResultsLocked()) return plat::E_FAIL;
    return CameraImageStore::Store(results_, name, jpeg, g) ? plat::S_OK : plat::E_FAIL;
}

// S_FALSE means that no image could be loaded under this name; E_FAIL means that the database or
// the file write failed.
plat::HRESULT SystemService::ExportResultImage(const char16_t* name, const char16_t* file, CameraImageGeometry* out) {
    if (!name || !file || !*file) return plat::E_INVALIDARG;
    std::vector<std::uint8_t> jpeg;
    CameraImageGeometry g;
    {
        // The picture and its geometry are loaded into locals, so the lock can end with this
        // block, before the file is written.
        std::lock_guard lock(mutex_);
        if (!EnsureResultsLocked()) return plat::E_FAIL;
        if (!CameraImageStore::Load(results_, name, jpeg, g)) return plat::S_FALSE;
    }
    // Written whole or not at all: a failed export leaves an older file as it was.
    if (!plat::WriteFileAtomic(plat::NativePath(common::PlatformPathText(file)), jpeg.data(), jpeg.size())) {
        return plat::E_FAIL;
    }
    // Filled only after the file is written, so a failed export leaves the caller's geometry
    // untouched.
    if (out) *out = g;
    return plat::S_OK;
}

// Passing null for the record just asks whether the position exists.
bool SystemService::GetPositionRecord(int position, QelPositionRecord* out) {
    struct Shipped {
        const char16_t* name;
        double value;
        bool collimator;
    };
    // Positions start at 1, so position 6 reads entry 5, the collimator with value 3.0. The order
    // agrees with positions 1 to 7 of the beams' filter wheel, where "Al" is also 2; change both
    // together.
    static const Shipped kWheel[7] = {{u"Открыто", 1.0, false}, {u"Al", 1.0, false}, {u"Cu", 1.0, false},
                                      {u"Ti", 1.0, false},      {u"Mo", 1.0, false}, {u"Коллиматор", 3.0, true},
                                      {u"Sn", 1.0, false}};
    if (position < 1 || position > 7) return false;
    if (out) {
        const Shipped& s = kWheel[position - 1];
        *out = {s.name, s.value, s.collimator};
    }
    return true;
}
