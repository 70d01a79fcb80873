// The system service's view of the modes' beams: switched on and off, their exposure and the
// activation of a mode, written through the mode manager into the mode file.
#include "ModeManagerService.h"
#include "SystemService.h"
#include "platform/Text.h"
#include <array>
#include <cmath>

namespace {

// Turns beam and mode changes into edits of one mode record, fetched by id through the mode
// manager's EditMode. The edit or read happens inside a callback whose return value says whether
// there is anything to store, so a missing beam and a pure read both return false. A filter is
// kept in the record as a name but passed by callers as a wheel position, with FilterNumber and
// kWheel converting between the two. The check-mode pair at the end maps ids 4 to 7 onto
// parameters 0 to 3 of beam 1 in mode 1.
constexpr int kNotOfferedValue = 32;
constexpr int kFirstBeamParameterId = 4;
constexpr int kLastBeamParameterId = 7;
constexpr int kCheckMode = 1;
enum BeamParameter { kVoltage = 0, kCurrent = 1, kFilter = 2, kBackground = 3 };

// Our filter wheel by position: the names the mode file gives a beam's filter. Position 0 is the
// wheel's home, 1 the open position.
constexpr std::array<const char16_t*, 8> kWheel = {u"Home", u"None", u"Al", u"Cu", u"Ti", u"Mo", u"Коллиматор", u"Sn"};

// The cast is unchecked, so the object registered as the mode manager has to be a
// ModeManagerService. Callers test the pointer for null before coming here.
ModeManagerService* Modes(const QelPtr<QelModeManager>& manager) {
    return static_cast<ModeManagerService*>(manager.Get());
}

// Beams are numbered from 1: with three beams, 1 gives beams[0], while 0 and 4 give null. The
// pointer reaches into the mode's own container, so use it only inside the EditMode callback.
QelBeamRecord* BeamOf(ModeStore::Mode& mode, int beam) {
    if (beam < 1 || beam > static_cast<int>(mode.beams.size())) return nullptr;
    return &mode.beams[static_cast<std::size_t>(beam - 1)];
}

} // namespace

int SystemService::FilterNumber(const std::u16string& name) {
    // A second name for position 1, which kWheel lists as "None"; without this line it would fall
    // through to 0.
    if (plat::EqualsNoCase(name, u"Открыто")) return 1;
    for (std::size_t i = 0; i < kWheel.size(); ++i)
        if (plat::EqualsNoCase(name, kWheel[i])) return static_cast<int>(i);
    // An unknown name gives 0, the same answer as "Home", so callers cannot tell the two apart.
    return 0;
}

namespace {

plat::HRESULT EditBeam(const QelPtr<QelModeManager>& manager, int modeId, int beam,
                       const std::function<void(QelBeamRecord&)>& edit) {
    if (!manager) return plat::E_FAIL;
    return Modes(manager)->EditMode(modeId, [&](ModeStore::Mode& mode) {
        QelBeamRecord* record = BeamOf(mode, beam);
        if (!record) return false;
        edit(*record);
        return true;
    });
}

} // namespace

plat::HRESULT SystemService::EnableBeam(int modeId, int beam) {
    return EditBeam(context_->Get<QelModeManager>(kQelModeManagerId), modeId, beam,
                    [](QelBeamRecord& record) { record.enabled = 1; });
}

plat::HRESULT SystemService::DisableBeam(int modeId, int beam) {
    return EditBeam(context_->Get<QelModeManager>(kQelModeManagerId), modeId, beam,
                    [](QelBeamRecord& record) { record.enabled = 0; });
}

plat::HRESULT SystemService::ActivateMode(int modeId) {
    auto manager = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!manager) return plat::E_FAIL;
    return Modes(manager)->EditMode(modeId, [](ModeStore::Mode& mode) {
        // Active means that the entry is absent, not that it is zero. DeactivateMode puts it back
        // with the value 1.
        mode.modeValues.erase(kNotOfferedValue);
        return true;
    });
}

plat::HRESULT SystemService::DeactivateMode(int modeId) {
    auto manager = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!manager) return plat::E_FAIL;
    return Modes(manager)->EditMode(modeId, [](ModeStore::Mode& mode) {
        mode.modeValues[kNotOfferedValue] = 1;
        return true;
    });
}

// A missing manager, an unknown beam and an unknown parameter all read as 0.0, which looks the
// same as a stored zero.
double SystemService::GetBeamParameter(int modeId, int beam, int parameter) {
    auto manager = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!manager) return 0.0;
    double value = 0.0;
    Modes(manager)->EditMode(modeId, [&](ModeStore::Mode& mode) {
        if (const QelBeamRecord* record = BeamOf(mode, beam)) {
            switch (parameter) {
            case kVoltage: value = record->kV; break;
            case kCurrent: value = record->uA; break;
            case kFilter: value = FilterNumber(record->filter); break;
            case kBackground: value = record->background; break;
            default: break;
            }
        }
        return false;  // read only: nothing to store
    });
    return value;
}

plat::HRESULT SystemService::SetBeamParameter(int modeId, int beam, int parameter, float value) {
    // Rejecting other parameters here lets the default branch below stand for the background
    // alone. The finite check keeps NaN and infinity out of the mode file.
    if (parameter < kVoltage || parameter > kBackground || !std::isfinite(value)) return plat::E_INVALIDARG;
    return EditBeam(context_->Get<QelModeManager>(kQelModeManagerId), modeId, beam, [&](QelBeamRecord& record) {
        switch (parameter) {
        case kVoltage: record.kV = value; break;
        case kCurrent: record.uA = value; break;
        case kFilter: {
            const double position = std::trunc(value);
            // A value of 2.9 is cut to 2 and stores "Al"; a position outside 0 to 7 leaves the
            // filter as it was. Comparing with the present position keeps the stored spelling, so
            // a beam with "Открыто" set to 1 is not renamed to "None".
            if (position >= 0 && position < static_cast<double>(kWheel.size()) && position != FilterNumber(record.filter))
                record.filter = kWheel[static_cast<std::size_t>(position)];
            break;
        }
        default: record.background = value; break;
        }
    });
}

bool SystemService::CheckModeBeamParameterText(std::u16string& out, int id) {
    out.clear();
    if (id < kFirstBeamParameterId || id > kLastBeamParameterId) return false;
    // Id 6, for example, becomes 2, the filter, and is then shown as a whole number.
    const int parameter = id - kFirstBeamParameterId;
    const double value = GetBeamParameter(kCheckMode, 1, parameter);
    switch (parameter) {
    case kVoltage:
    case kCurrent: out = plat::Format(u"%.1f", value); break;
    case kFilter: out = plat::Format(u"%i", static_cast<int>(value)); break;
    default: out = plat::Format(u"%.0f", value); break;
    }
    return true;
}

plat::HRESULT SystemService::SetCheckModeBeamParameter(int id, float value) {
    if (id < kFirstBeamParameterId || id > kLastBeamParameterId) return plat::E_INVALIDARG;
    return SetBeamParameter(kCheckMode, 1, id - kFirstBeamParameterId, value);
}
