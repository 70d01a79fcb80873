// Loading the simulated or the hardware drivers of the handheld.
#include "devices/HandheldDevices.h"
#include "devices/DirectShow.h"
#include "devices/LinuxI2cBus.h"
#include "devices/V4l2Camera.h"

namespace dev {

// Selects simulated or hardware drivers and installs them as a set. Install registers the buses,
// then the capture classes and a camera if there is one; Uninstall withdraws camera and buses, and
// the destructor calls it.
std::optional<HandheldDevices::Kind> HandheldDevices::ParseKind(std::string_view text) {
    if (text == "sim")
        return Kind::Simulated;
    if (text == "hw")
        return Kind::Hardware;
    return std::nullopt;
}

HandheldDevices::Kind HandheldDevices::DefaultKind() {
    return LinuxI2cBus::HandheldBusesPresent() ? Kind::Hardware : Kind::Simulated;
}

HandheldDevices::HandheldDevices(Kind kind, Clock& clock) : kind_(kind) {
    if (kind == Kind::Simulated) {
        sim_ = std::make_unique<SimHandheld>(clock);
        camera_ = std::make_shared<SimCamera>(clock);
    }
}

HandheldDevices::~HandheldDevices() { Uninstall(); }

bool HandheldDevices::Install() {
    if (installed_)
        return true;
    // On hardware a single registered bus is enough to count as installed.
    installed_ = sim_ ? sim_->Install() : LinuxI2cBus::InstallHandheldBuses() > 0;
    if (installed_) {
        dshow::RegisterCaptureClasses();
        std::shared_ptr<CameraDriver> camera = camera_;
        if (!camera) {
            camera = V4l2Camera::OpenFirst();
        }
        // Either camera goes by the simulated one's name, so clients look up the same name. A
        // missing camera does not fail the installation.
        if (camera && RegisterCameraDriver(SimCamera::kName, camera)) {
            cameraName_ = SimCamera::kName;
        }
    }
    return installed_;
}

void HandheldDevices::Uninstall() {
    if (!installed_)
        return;
    installed_ = false;
    // The name is set only after a successful registration, so no foreign entry is removed.
    if (!cameraName_.empty()) {
        UnregisterCameraDriver(cameraName_);
        cameraName_.clear();
    }
    if (sim_)
        sim_->Uninstall();
    else
        LinuxI2cBus::UninstallHandheldBuses();
}

} // namespace dev
