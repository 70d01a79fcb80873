// Writing and reading a calibration step.
#include "StepRecord.h"

namespace calfile {

// The order of these calls is the record's layout; nothing here names a field, so ReadStep must
// read in the same order.
void WriteStep(Writer& w, const CCalibrationStep& step) {
    w.Text(step.m_name);
    w.Text(step.m_type);
    w.Text(step.m_text2);
    w.I32(step.m_acquisitionTimeMs);
    w.I32(step.m_timeType);
    w.I32(step.m_option1);
    w.I32(step.m_option2);
    w.I32(step.m_beamNumber);
    w.I32(step.m_shotCount);
    w.U32(static_cast<std::uint32_t>(step.m_assays.size()));
    for (const CAssay& a : step.m_assays) {
        w.Text(a.m_symbol);
        w.F64(a.m_concentration);
        w.F64(a.m_error);
    }
}

bool ReadStep(Reader& r, CCalibrationStep& step) {
    std::uint32_t assays = 0;
    // The chain stops at the first failed read: earlier fields are already overwritten, the old
    // assays still there.
    if (!(r.Text(step.m_name) && r.Text(step.m_type) && r.Text(step.m_text2) && r.I32(step.m_acquisitionTimeMs) &&
          r.I32(step.m_timeType) && r.I32(step.m_option1) && r.I32(step.m_option2) && r.I32(step.m_beamNumber) &&
          r.I32(step.m_shotCount) && r.Count(assays, 20)))
        return false;
    // The loop only appends, so a reused step would otherwise keep its old assays.
    step.m_assays.clear();
    for (std::uint32_t i = 0; i < assays; ++i) {
        CAssay a;
        // On failure the step keeps the assays read so far.
        if (!(r.Text(a.m_symbol) && r.F64(a.m_concentration) && r.F64(a.m_error))) return false;
        step.m_assays.push_back(std::move(a));
    }
    return true;
}

} // namespace calfile
