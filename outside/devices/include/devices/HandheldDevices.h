// The handheld's drivers as a program loads them: the simulated set ("sim": DPP and both I2C
// buses), or the hardware this machine has ("hw": the I2C buses through i2c-dev; there is no
// DPP stream driver here, so "DLH1:" stays missing and the USB link reports no device).
#pragma once
#include "devices/Clock.h"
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

private:
    Kind kind_;
    std::unique_ptr<SimHandheld> sim_;
    bool installed_ = false;
};

} // namespace dev
