// A calibration step's assays and the shots that belong to it.
#include "calc/CalibrationStep.h"
#include "calc/CalibrationShotLibrary.h"
#include "platform/Text.h"

// Answers questions about a step's assays and keeps its links to the library's shots. UpdateShots
// rebuilds the links with the shot's BelongsTo, and GetCalibrationShot turns one into a pointer,
// null if the shot is gone. The links do not follow later changes, so UpdateShots must run again
// after the library or the step's name or times change. An element without an assay gives zeros,
// index -1 and false.
bool CCalibrationStep::GetAssayForElement(const std::u16string& symbol, double& concentration, double& error, int,
                                          int* index) const {
    for (std::size_t i = 0; i < m_assays.size(); ++i)
        if (plat::EqualsNoCase(m_assays[i].m_symbol, symbol)) {
            concentration = m_assays[i].m_concentration;
            error = m_assays[i].m_error;
            if (index) *index = static_cast<int>(i);
            return true;
        }
    concentration = 0.0;
    error = 0.0;
    if (index) *index = -1;
    return false;
}

CAssay* CCalibrationStep::GetAssay(int index) {
    return index >= 0 && index < GetNumberOfAssays() ? &m_assays[static_cast<std::size_t>(index)] : nullptr;
}

// The other overload only looks up, so casting const away changes nothing.
const CAssay* CCalibrationStep::GetAssay(int index) const { return const_cast<CCalibrationStep*>(this)->GetAssay(index); }

bool CCalibrationStep::RemoveAssayAt(int index) {
    if (index < 0 || index >= GetNumberOfAssays()) return false;
    // Later assays move down by one index.
    m_assays.erase(m_assays.begin() + index);
    return true;
}

const CCalibrationShot* CCalibrationStep::GetCalibrationShot(int index) const {
    if (index < 0 || index >= GetNumberOfCalibrationShots()) return nullptr;
    // The library owns the shot; one removed since the last update has expired here.
    return m_shots[static_cast<std::size_t>(index)].lock().get();
}

bool CCalibrationStep::HasAllCalibrationShot() const {
    // A shot count of zero or less still asks for one shot.
    const int repeats = m_shotCount > 0 ? m_shotCount : 1;
    for (int i = 0; i < repeats; ++i)
        if (!HasCalibrationShot(i)) return false;
    return true;
}

void CCalibrationStep::UpdateShots(const CCalibrationShotLibrary& library) {
    // Starting afresh lets removed shots drop out; the new indices follow library order.
    m_shots.clear();
    for (int i = 0; i < library.GetNumberOfCalibrationShots(); ++i) {
        std::shared_ptr<const CCalibrationShot> shot = library.GetSharedShot(i);
        if (shot && shot->BelongsTo(*this)) m_shots.push_back(shot);
    }
}
