// Data records into the engine.
#include "EngineService.h"
#include "ShippedRegions.h"
#include "ShippedStandardLibrary.h"
#include "calc/BeamRegionTable.h"
#include "calc/ElementLines.h"
#include "interfaces/QelErrorReporter.h"
#include "platform/Files.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelPtr.h"
#include "platform/Text.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

EngineService::EngineService(ServiceContextPtr context) : ServiceObject(kQelEngineId), context_(std::move(context)) {
    // The fingerprints matched against are those of the selected libraries.
    std::weak_ptr<ServiceContext> weak = context_;
    calculation_.Fingerprints().SetSource([weak] {
        std::vector<CFingerprint> records;
        const ServiceContextPtr context = weak.lock();
        auto system = context ? context->Get<QelSystem>(kQelSystemId) : QelPtr<QelSystem>();
        if (!system) return records;
        std::vector<std::u16string> names, flags, selected;
        system->GetFingerprintLibraryList(names, flags);
        for (std::size_t i = 0; i < names.size() && i < flags.size(); ++i)
            if (flags[i] == u"1") selected.push_back(names[i]);
        system->GetFingerprintRecords(selected, records);
        return records;
    });
    // A mode's beam measures the regions of the factory library's table chosen for it.
    struct Reported {
        std::mutex lock;
        std::set<std::u16string> reasons;
    };
    CCalculationModule::SetRegionTableSource([weak, reported = std::make_shared<Reported>()](QelMode& mode, int beam,
                                                                                             CRegionTable& out) {
        const ServiceContextPtr context = weak.lock();
        auto engine = context ? context->Get<QelEngine>(kQelEngineId) : QelPtr<QelEngine>();
        auto* module = engine ? static_cast<CCalibrationModule*>(engine->GetCalibrationModule()) : nullptr;
        if (!module) return false;
        std::u16string unusable;
        if (ChosenRegions(*module->GetRegionsTableLibrary(), context->Get<QelSystem>(kQelSystemId).Get(), mode, beam, out,
                          unusable))
            return true;
        // Once for each table and reason: the method is looked up at every test.
        auto reporter = context->Get<QelErrorReporter>(kQelErrorReporterId);
        std::lock_guard lock(reported->lock);
        if (!unusable.empty() && reporter && reported->reasons.insert(unusable).second)
            reporter->ReportError(-1, unusable.c_str(), kSeverityError, kQelEngineId, 0);
        return false;
    });
}

bool EngineService::ChosenRegions(const CCalRegionsTableLibrary& library, QelSystem* system, QelMode& mode, int beam,
                                  CRegionTable& out, std::u16string& unusable) {
    // The table the factory calibration setup chose for the beam, else the first one offered.
    std::u16string name = system ? system->GetSelectedRegionsTable(mode.GetModeId(), mode.GetKey(), beam) : std::u16string();
    QelRegionsTableData data;
    if (name.empty() || !library.GetRegionTableData(name, data)) {
        name = library.GetSelectedRegionsTableName(mode.GetModeId(), beam);
        if (name.empty() || !library.GetRegionTableData(name, data)) return false;
    }
    std::u16string reason;
    if (CBeamRegionTable::Regions(data, out, reason)) return true;
    // A table the library holds from an older file but cannot be measured: the beam keeps its
    // derived regions, and the service staff learn why.
    unusable = u"The region table " + name + u" is not used: " + reason;
    return false;
}

plat::HRESULT EngineService::SendRecord(const void* record) {
    if (!record) return plat::E_POINTER;
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const std::uint8_t*>(record) + kDataRecordLengthOffset, sizeof length);
    if (length < kDataRecordHeaderSize || length > kDataRecordMaxSize) return plat::E_INVALIDARG;
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    std::lock_guard lock(mutex_);
    records_.emplace_back(bytes, bytes + length);
    if (records_.size() > kMaxQueuedRecords) records_.pop_front();
    return plat::S_OK;
}

std::vector<std::vector<std::uint8_t>> EngineService::TakeRecords() {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> out(std::make_move_iterator(records_.begin()),
                                               std::make_move_iterator(records_.end()));
    records_.clear();
    return out;
}

std::filesystem::path EngineService::SettingsFileOf(const std::filesystem::path& settingsFolder, int modeId,
                                                   int method) {
    return settingsFolder / "CalcSettings" / ("Mode" + std::to_string(modeId) + "-" + std::to_string(method) + ".ini");
}

void* EngineService::GetCalculationModule() {
    // The measuring system names the tube's anode and calculates the beams: it exists before a
    // method is loaded.
    context_->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    QelPtr<QelMode> mode;
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId))
        if (modes->GetCurrentMode(mode.Out()) != plat::S_OK) mode.Reset();
    std::u16string calName;
    if (mode) {
        plat::Variant value;
        if (plat::Succeeded(mode->GetValue(kEmpiricalCalNameValue, &value))) value.ToString(calName);
    }
    // The beams as the method would load now: a region table edited or chosen since reloads it.
    const std::vector<CalcBeamSetup> beams = CCalculationModule::EnabledBeamsOf(mode.Get());
    std::lock_guard lock(mutex_);
    calculation_.SetEmpiricalCalName(std::move(calName));
    // The corrections tab writes the mode's values at once: the next test takes them.
    calculation_.SetModeCorrections(CalcModeCorrections::Of(mode.Get()));
    if (!mode) return &calculation_;
    const int modeId = mode->GetModeId();
    const int method = mode->GetMethodHandle();
    // A write of the method's file by anything but this module (a factor calculation, a
    // recovery, a page's own copy) reaches the next measurement.
    if (modeId == loadedMode_ && method == loadedMethod_ && beams == loadedBeams_ &&
        !calculation_.SettingsFileChangedElsewhere())
        return &calculation_;
    loadedBeams_ = beams;
    // A method without a file of its own keeps the defaults; one that cannot be read as well.
    calculation_.LoadMethodOfMode(mode.Get(), plat::ToUtf8(GetMethodFileName(mode.Get())));
    loadedMode_ = modeId;
    loadedMethod_ = method;
    return &calculation_;
}

bool EngineService::MeasuresLightElements(QelMode* mode) {
    if (!mode) return true;
    {
        std::lock_guard lock(mutex_);
        if (mode->GetModeId() == loadedMode_ && mode->GetMethodHandle() == loadedMethod_)
            return calculation_.GetAlMode();
    }
    return mode->GetAlMode(0);
}

int EngineService::GetActiveModeId() {
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return -1;
    QelPtr<QelMode> mode;
    if (modes->GetCurrentMode(mode.Out()) != plat::S_OK || !mode) return -1;
    return mode->GetModeId();
}

void* EngineService::GetCalibrationModule() {
    // Its own lock: a method being loaded under the module's lock reads the region tables.
    std::lock_guard lock(calibrationLock_);
    if (!calibrationOpened_) {
        calibrationOpened_ = true;
        const std::filesystem::path folder = context_->SettingsFolder();
        // A refused library keeps its error for the page that shows it.
        calibration_.OpenFactoryLibraries(folder);
        CCalibrationProcedureLibrary* procedures = calibration_.GetCalibrationProcedureLibrary();
        std::error_code ec;
        if (!procedures->IsRefused() &&
            !std::filesystem::exists(folder / plat::FromU16(CCalibrationProcedureLibrary::kFactoryFileName), ec)) {
            procedures->BuildShipped(ShippedFactoryModes());
            procedures->Save();
        }
        CCalRegionsTableLibrary* regions = calibration_.GetRegionsTableLibrary();
        if (!regions->IsRefused() && !std::filesystem::exists(folder / CCalRegionsTableLibrary::kFileName, ec))
            ShipRegionTables(*regions);
        std::weak_ptr<ServiceContext> weak = context_;
        procedures->SetProcedureNameSource([weak](int modeId, int kind) -> std::u16string {
            auto context = weak.lock();
            if (!context) return {};
            auto system = context->Get<QelSystem>(kQelSystemId);
            auto modes = context->Get<QelModeManager>(kQelModeManagerId);
            QelPtr<QelMode> mode;
            if (!system || !modes || modes->GetMode(mode.Out(), modeId) != plat::S_OK || !mode) return {};
            return system->GetCalibrationProcedureName(modeId, mode->GetKey(), kind);
        });
        CCalibrationModule::SetFactoryModule(&calibration_);
    }
    return &calibration_;
}

void EngineService::ShipRegionTables(CCalRegionsTableLibrary& library) {
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    std::vector<int> ids;
    if (!modes || plat::Failed(modes->GetAllModes(ids))) return;
    // Each beam's table holds what the instrument's calculation measures with that beam.
    const sim::SpectrumSynthesizer synthesizer;
    for (int modeId : ids) {
        QelPtr<QelMode> mode;
        if (modes->GetMode(mode.Out(), modeId) != plat::S_OK || !mode) continue;
        // The mode's own elements on its highest-voltage beam only, which reads them: on a
        // lower beam a weakly excited W's pure-element M lines would be taken off Al and Si.
        int heavyBeam = 0;
        for (int b = 1; b <= mode->GetBeamCount(); ++b)
            if (const QelBeamRecord* beam = mode->GetBeam(b); beam && (!heavyBeam || beam->kV > mode->GetBeam(heavyBeam)->kV))
                heavyBeam = b;
        for (int b = 1; b <= mode->GetBeamCount(); ++b) {
            const QelBeamRecord* beam = mode->GetBeam(b);
            const std::optional<XrfFilter> filter = beam ? sim::FilterNamed(plat::ToUtf8(beam->filter)) : std::nullopt;
            if (!filter) continue;
            std::vector<CalcRegion> regions = ShippedMethodRegions(
                synthesizer, {beam->kV, beam->uA, 0.0, *filter}, plat::ToUtf8(beam->filter),
                mode->GetModeValue(CCalculationModule::kPreciousMetalModeValue) != 0,
                b == heavyBeam ? ModeElementsBeyondCalibration(modeId, mode->GetModeString(12)) : std::vector<int>{});
            library.AddShippedTable(plat::Format(u"%s-Beam %i", mode->GetTitle().c_str(), b), CRegionTable(std::move(regions)),
                                    modeId, b);
        }
    }
    library.Save();
}

std::u16string EngineService::GetMethodFileName(QelMode* mode) {
    if (!mode) return {};
    return plat::FromUtf8(SettingsFileOf(context_->SettingsFolder(), mode->GetModeId(), mode->GetMethodHandle()).string());
}

plat::HRESULT EngineService::GetElementList(int kind, std::vector<int>& elements) {
    elements.clear();
    if (kind != 0 && kind != 1) return plat::E_INVALIDARG;
    auto* module = static_cast<CCalculationModule*>(GetCalculationModule());
    if (kind == 1) {
        if (!module->GetAlMode()) elements.push_back(99);
        return plat::S_OK;
    }
    std::set<std::string> names;
    bool lightElements = false;
    {
        std::lock_guard lock(mutex_);
        module->GetUniqueElementRegionFromAllBeam(names);
        lightElements = module->GetAlMode();
    }
    std::set<int> found;
    for (const std::string& name : names)
        if (const int z = CElementLines::AtomicNumber(name); z > 0) found.insert(z);
    // Every element a measurement reports, which the region tables need not all name; the light
    // ones only where the method measures them, as the results leave them out otherwise.
    for (int z : sim::PureElementCalibration::MeasuredElements())
        if (lightElements || !CCalculationModule::IsLightElement(z)) found.insert(z);
    elements.assign(found.begin(), found.end());
    return plat::S_OK;
}

plat::HRESULT EngineService::Refresh() {
    {
        std::lock_guard lock(mutex_);
        loadedMode_ = -1;
        loadedMethod_ = -1;
    }
    GetCalculationModule();
    return plat::S_OK;
}

plat::HRESULT EngineService::GetElementList(int kind, QelRegionsTableData& out) {
    out.Clear();
    std::vector<int> elements;
    const plat::HRESULT hr = GetElementList(kind, elements);
    if (plat::Failed(hr)) return hr;
    for (int z : elements) out.AddRegion(static_cast<std::int16_t>(z), 0.0f, 0.0f, kLineXx, 0.0f, 0.0f, 0.0f);
    return elements.empty() ? plat::E_FAIL : plat::S_OK;
}

std::filesystem::path EngineService::FindLibraryFile(const std::filesystem::path& folder, const char16_t* pattern,
                                                     const char16_t* defaultName) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && plat::WildcardMatch(pattern, plat::ToU16(entry.path().filename())))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found.empty() ? folder / plat::FromU16(defaultName) : found.front();
}

void* EngineService::GetEmpiricalCalibrationModule() {
    std::lock_guard lock(mutex_);
    if (empiricalOpened_) return &empirical_;
    empiricalOpened_ = true;
    const std::filesystem::path folder = context_->SettingsFolder();
    std::string error;
    if (!ShippedStandardLibrary::InstallIfMissing(folder, error))
        if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
            reporter->ReportError(-1, plat::FromUtf8("The shipped calibration standards could not be installed: " + error).c_str(),
                                  kSeverityError, kQelEngineId, 0);
    empirical_.GetCalibrationProcedureLibrary()->m_filePath =
        plat::ToU16(FindLibraryFile(folder, CCalibrationProcedureLibrary::kFilePattern,
                                    CCalibrationProcedureLibrary::kDefaultFileName));
    empirical_.GetCalibrationShotLibrary()->m_filePath = plat::ToU16(
        FindLibraryFile(folder, CCalibrationShotLibrary::kFilePattern, CCalibrationShotLibrary::kDefaultFileName));
    // A refused library keeps its error for the page that shows it, and is moved aside on save.
    empirical_.InitLibraries(false, nullptr, nullptr, nullptr);
    return &empirical_;
}

EngineService::~EngineService() {
    CCalculationModule::SetRegionTableSource(nullptr);
    if (CCalibrationModule::GetFactoryModule() == &calibration_) CCalibrationModule::SetFactoryModule(nullptr);
}

std::vector<CCalibrationProcedureLibrary::ShippedMode> EngineService::ShippedFactoryModes() {
    CCalibrationProcedureLibrary::ShippedMode alloy;
    alloy.mode = kModeAlloy;
    alloy.beams = 2;
    // Pure standards of the alloy elements; the factor set over the shipped alloys.
    alloy.elements = {22, 23, 24, 25, 26, 27, 28, 29, 30, 41, 42};
    alloy.repeats = 1;
    alloy.timeMs = 10000;
    alloy.samples = {u"SS 316", u"Brass C360", u"Inconel 625"};
    // Their certified compositions are the reference samples' (mass percent).
    for (const std::u16string& name : alloy.samples) {
        std::vector<CAssay> assays;
        if (const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(plat::ToUtf8(name)))
            for (const sim::ElementFraction& e : sample->elements) {
                CAssay assay;
                assay.m_symbol = plat::FromUtf8(CElementLines::Symbol(e.z));
                assay.m_concentration = e.massFraction * 100.0;
                assays.push_back(std::move(assay));
            }
        alloy.sampleAssays.push_back(std::move(assays));
    }
    return {alloy};
}
