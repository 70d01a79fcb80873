// The handheld's drivers as a program loads them: the simulated set ("sim": DPP, both I2C buses
// and the camera "CAM1:"), or the hardware this machine has ("hw": the I2C buses through i2c-dev
// and the first V4L2 camera; there is no DPP stream driver here, so "DLH1:" stays missing and the
// USB link reports no device). Either set registers the capture-graph classes.
#pragma once
#include "devices/Clock.h"
#include "devices/SimCamera.h"
#include "devices/SimHandheld.h"
#include <memory>
#include <optional>
#include <string_view>

namespace dev {

class HandheldDevices {
public:
    enum class Kind { Simulated, Hardware };

    // "sim" or "hw"; nothing for any other text.
    static std::optional<Kind> ParseKind(std::string_view text);
    // Hardware where an i2c-dev node of the handheld's buses exists, else the simulation.
    static Kind DefaultKind();

    explicit HandheldDevices(Kind kind, Clock& clock = SystemClock());
    ~HandheldDevices();
    HandheldDevices(const HandheldDevices&) = delete;
    HandheldDevices& operator=(const HandheldDevices&) = delete;

    // False when nothing could be loaded (a name already taken, or no hardware bus).
    bool Install();
    void Uninstall();

    Kind GetKind() const { return kind_; }
    // The simulation behind a simulated set, for tests and fault switches; null for hardware.
    SimHandheld* Simulation() { return sim_.get(); }
    // The simulated camera of a simulated set (null for hardware).
    SimCamera* Camera() { return camera_.get(); }

private:
    Kind kind_;
    std::unique_ptr<SimHandheld> sim_;
    std::shared_ptr<SimCamera> camera_;
    std::u16string cameraName_;
    bool installed_ = false;
};

} // namespace dev
