// The simulated instrument's vacuum switch and hardware status text.
#include "MeasurementControlObject.h"
#include "ProfileFiles.h"
#include "CameraService.h"
#include "InstrumentService.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <filesystem>

namespace {
// Answers the UI's questions about a simulated instrument by passing them to the camera,
// instrument and system services and by reading named settings. Services are looked up in the
// context at each call instead of being held, and a missing camera gives S_FALSE, false or 0.
// Detector, anode and serial number come from the "Simulation" settings, with built-in values
// behind them. The board settings travel between a block of 16-bit words and a file, so
// ReadPdbSettings and WritePdbSettings must keep the same byte layout.
QelPtr<CameraService> CameraOf(ServiceContext& context) { return context.Get<CameraService>(kQelCameraId); }
} // namespace

plat::HRESULT MeasurementControlObject::GetCamera(QelObject** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto camera = CameraOf(*context_);
    // Having no camera is not an error: S_FALSE is a success code in the COM convention, so the
    // caller has to test the pointer, which is null by now. Otherwise Detach hands the lookup's
    // reference to the caller, who must release it.
    if (!camera || !camera->CameraPresent()) return plat::S_FALSE;
    *out = static_cast<QelCamera*>(camera.Detach());
    return plat::S_OK;
}

bool MeasurementControlObject::HasCamera() {
    auto camera = CameraOf(*context_);
    return camera && camera->CameraPresent();
}

bool MeasurementControlObject::HasCollimator() {
    auto camera = CameraOf(*context_);
    return camera && camera->CollimatorPresent();
}

plat::HRESULT MeasurementControlObject::SetLiveVideo(bool on) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    // Live video and SetCameraLed drive the same LED switch, so the later call of the two wins.
    camera->SetLed(on);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetLiveVideoSetting(int setting) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLedLevel(setting);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetCameraLed(bool on) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLed(on);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetCameraLedLevel(int level) {
    // Checked before the camera is looked up, so a bad level is E_INVALIDARG even when there is no
    // camera. Both 0 and 100 are accepted.
    if (level < 0 || level > 100) return plat::E_INVALIDARG;
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLedLevel(level);
    return plat::S_OK;
}

std::uint8_t MeasurementControlObject::GetImageFlag() {
    auto camera = CameraOf(*context_);
    // A result of 0 can mean no camera as well as a flag of 0.
    return camera ? camera->ImageFlag() : 0;
}

plat::HRESULT MeasurementControlObject::SetCollimator(bool on, int positionId, double value) {
    if (!HasCollimator()) return plat::S_FALSE;
    CameraOf(*context_)->SetCollimator(on, positionId, value);
    return plat::S_OK;
}

bool MeasurementControlObject::IsVacuumEnabled() {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return false;
    std::u16string value;
    if (!system->GetSettingWString(InstrumentService::kSection, InstrumentService::kProfile, kVacuumKey, value))
        return false;
    const std::u16string trimmed = plat::Trim(value);
    // Text other than a blank or "0" switches monitoring on: " 0 " is off after trimming, while
    // "1" and even "off" are on.
    return !trimmed.empty() && trimmed != u"0";
}

std::u16string MeasurementControlObject::GetStatusText() {
    auto instrument = context_->Get<QelInstrument>(kQelInstrumentId);
    if (!instrument) return u"Прибор не подключён";
    std::u16string text = u"SN: " + instrument->GetSerialNumber() + u"\n";
    text += instrument->IsSimulated() ? u"Имитация прибора\n" : u"Прибор\n";
    text += (instrument->GetStatusFlags() & kInstrumentLidOpen) ? u"Крышка открыта\n" : u"Крышка закрыта\n";
    // The pressure is asked for only while monitoring is on; with it off the text has no vacuum
    // line at all.
    if (IsVacuumEnabled()) {
        const unsigned pressure = instrument->GetVacuumPressure();
        // The marker for a missing reading is tested before formatting, or it would be shown as a
        // pressure.
        text += pressure == kNoVacuumReading ? std::u16string(u"Вакуум: нет данных\n")
                                             : plat::Format(u"Вакуум: %u\n", pressure);
    }
    return text;
}

// ---- the simulated detector and boards ----

std::u16string MeasurementControlObject::Simulation(const char16_t* key) {
    std::u16string value;
    // Without the system service the value stays empty, which the callers treat like a key that is
    // not set.
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) system->GetSettingText(u"Simulation", u"User1", key, value);
    return plat::Trim(value);
}

int MeasurementControlObject::SimulationInt(const char16_t* key, int fallback) {
    long long value = 0;
    // Text that does not parse as a whole number gives the fallback, so a mistyped setting acts
    // like a missing one.
    return plat::ParseInt(Simulation(key), value) ? static_cast<int>(value) : fallback;
}

int MeasurementControlObject::GetDetectorIdA() { return SimulationInt(u"DetectorIdA", 2); }
int MeasurementControlObject::GetDetectorIdB() { return SimulationInt(u"DetectorIdB", 1); }
bool MeasurementControlObject::GetDetectorFlag() { return SimulationInt(u"DetectorFlag", 1) != 0; }

plat::HRESULT MeasurementControlObject::GetDetectorName(std::u16string& out) {
    out = Simulation(u"DetectorName");
    // The setting arrives trimmed, so a name of blanks also gets the default.
    if (out.empty()) out = u"SDD 25 mm2";
    return plat::S_OK;
}

std::int16_t MeasurementControlObject::GetAnodeElement() {
    return static_cast<std::int16_t>(SimulationInt(u"AnodeElement", 45));
}

int MeasurementControlObject::GetSerialNumber() { return SimulationInt(u"InstrumentSerial", 1); }

PdbSettingsBlock MeasurementControlObject::ShippedBoard() {
    PdbSettingsBlock block;
    // Cleared first, so the words not assigned below are a defined 0.
    block.words.fill(0);
    block.words[0] = 1201;             // power block serial
    block.words[2] = 3;                // 50 kV tube
    block.words[3] = 45;               // Rh anode
    block.words[4] = 0x4002;           // SDD of maker 2
    block.words[5] = block.words[15] = 50;
    block.words[14] = 3301;            // PDB serial
    block.words[16] = 100, block.words[17] = 200, block.words[18] = 300;
    block.words[28] = 60;
    return block;
}

plat::HRESULT MeasurementControlObject::ReadPdbSettings(PdbSettingsBlock& out) {
    // Reset before anything can fail, so a failed read does not leave the caller's earlier words
    // in place.
    out = PdbSettingsBlock();
    // Tested ahead of the file, so the simulated failure shows even when a good board file exists.
    if (plat::EqualsNoCase(Simulation(u"PdbFailure"), u"read")) return plat::E_FAIL;
    std::vector<std::uint8_t> data;
    const std::filesystem::path file = profile::BoardFile(*context_);
    // A missing file stands for a board still in its shipped state and is no failure. Nothing is
    // written here, so later reads give the shipped block until a file exists.
    if (!std::filesystem::exists(file)) {
        out = ShippedBoard();
        return plat::S_OK;
    }
    // A board answer of the wrong length is not a block.
    if (!plat::ReadFileAll(file, data) || data.size() != 2 * PdbSettingsBlock::kWords) return plat::E_FAIL;
    // Low byte first: bytes 0x02 0x40 make 0x4002, and 0xFF 0xFF become -1 through the signed
    // cast. The length test above guarantees two bytes for each word.
    for (int i = 0; i < PdbSettingsBlock::kWords; ++i)
        out.words[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::WritePdbSettings(const PdbSettingsBlock& block, PdbSettingsBlock previous) {
    (void)previous;  // the simulated boards take the whole block
    // Returns before the file is touched, so a simulated write failure leaves the stored block as
    // it was.
    if (plat::EqualsNoCase(Simulation(u"PdbFailure"), u"write")) return plat::E_FAIL;
    std::vector<std::uint8_t> data(2 * PdbSettingsBlock::kWords);
    for (int i = 0; i < PdbSettingsBlock::kWords; ++i) {
        // Made unsigned before the shift so a negative word splits by its bit pattern: -2 is
        // 0xFFFE and is stored as FE, then FF.
        const auto word = static_cast<std::uint16_t>(block.words[i]);
        data[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    // The buffer always holds two bytes per word, the exact length ReadPdbSettings insists on;
    // changing kWords would make board files already stored unreadable.
    return plat::WriteFileAtomic(profile::BoardFile(*context_), data.data(), data.size()) ? plat::S_OK
                                                                                                     : plat::E_FAIL;
}
