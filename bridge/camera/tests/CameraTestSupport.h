// What the camera's tests share: a process environment of their own (registry, data and picture
// folders, the capture classes and the DOM), the simulated camera registered for one test, a
// recording error reporter, and a client of the camera connection's bulk transfer.
#pragma once
#include "WireClient.h"
#include "devices/SimCamera.h"
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cameratest {

// The folder the camera writes its pictures to (the handheld's data folder).
std::filesystem::path PictureFolder();
// A file in the test program's scratch folder that outlives the test (received frames, snapshots).
std::filesystem::path KeptOutput(const std::string& name);

// The simulated camera as "CAM1:" while the object lives.
class InstalledCamera {
public:
    InstalledCamera();
    ~InstalledCamera();
    dev::SimCamera& operator*() { return *camera_; }
    dev::SimCamera* operator->() { return camera_.get(); }

private:
    std::shared_ptr<dev::SimCamera> camera_;
};

// Error reports received while the object lives.
class ReportLog {
public:
    ReportLog();
    ~ReportLog();
    struct Report {
        int code;
        std::u16string text;
    };
    std::vector<Report> Reports() const;
};

// The camera events the event hub delivered (codes in order), collected while the object lives.
class EventLog {
public:
    EventLog();
    ~EventLog();
    // Waits until everything posted so far is delivered.
    std::vector<int> Codes();
};

// A connected pair of TCP sockets on 127.0.0.1: first for the server, second for the client.
std::pair<int, int> LoopbackPair();

struct Bulk {
    std::uint32_t size = 0;
    std::vector<std::size_t> chunks;  // empty when the bytes came in one piece
    bridgetest::Bytes bytes;
};
// Reads a bulk transfer (size word, then the bytes or acknowledged chunks); nothing on a short one.
std::optional<Bulk> ReadBulk(bridgetest::WireClient& client);

// A camera command with its payload.
bridgetest::Bytes CameraCommand(std::uint8_t command, bridgetest::Bytes payload = {});
bridgetest::Bytes LittleEndianInts(std::initializer_list<int> values);

} // namespace cameratest
