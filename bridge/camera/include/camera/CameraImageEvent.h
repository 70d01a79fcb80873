// The camera image event: what the camera did (1 initialised, 2 live video started, 4 stopped,
// 5 picture written, 6 picture stored), the picture target and file at that moment, and whether
// the file goes with the event's last release, on whichever thread that happens.
#pragma once
#include "camera/QelData.h"
#include <atomic>
#include <string>

class CCameraImageEvent final : public QelData {
public:
    CCameraImageEvent(int code, std::u16string targetPath, std::u16string filePath, bool deleteFile);
    // Deletes the file when asked to and the path is not empty.
    ~CCameraImageEvent() override;

    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    const char16_t* GetID() override;
    plat::LONG ReservedOperation2() override { return live_.load(); }
    int GetCode() override { return code_; }
    const char16_t* GetTargetPath() override { return targetPath_.c_str(); }
    const char16_t* GetFilePath() override { return filePath_.c_str(); }
    bool DeletesFile() const { return deleteFile_; }
    virtual void EmptyOperation() {}

    static int LiveCount() { return live_.load(); }

private:
    const int code_;
    const std::u16string targetPath_;
    const std::u16string filePath_;
    const bool deleteFile_;
    static std::atomic<int> live_;
};

// Posts a new event through the event hub, whose subscribers own it from then on; nothing when it
// cannot be made or there is no hub.
void PostCameraEvent(int code, const std::u16string& targetPath = {}, const std::u16string& filePath = {},
                     bool deleteFile = false);
