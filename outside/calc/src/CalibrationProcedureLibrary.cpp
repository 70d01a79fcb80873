// The empirical model library and its file.
#include "calc/CalibrationProcedureLibrary.h"
#include "LibraryFile.h"
#include "StepRecord.h"
#include "platform/Text.h"

namespace {

// Holds factor-set and pure calibration procedures in memory and carries them to and from one
// versioned binary file. The library owns its procedures, and callers get raw pointers into them
// that live only as long as the entry. Save and Load mirror each other field by field, so a change
// to the layout has to be made in both, with a new version number when older files must still be
// readable. Curves refer to steps by pointer in memory and by position in the file.
constexpr char kMagic[9] = "QELPROC\x1a";
// 2: a factory flag per factor-set procedure, then the pure procedures.
constexpr std::uint32_t kVersion = 2;
constexpr const char16_t* kWhat = u"calibration procedure library";

} // namespace

// An index out of range, including the -1 of a failed name search, gives null, so the overload by
// name needs no check of its own.
CFactorSetProcedure* CCalibrationProcedureLibrary::GetFactorSetProcedure(int index) const {
    return index >= 0 && index < GetNumberOfFactorSetProcedures() ? m_procedures[static_cast<std::size_t>(index)].get()
                                                                   : nullptr;
}

// Ignores case and returns the first match. Adding does not check for duplicates, so a later
// procedure of the same name can be reached only by index.
int CCalibrationProcedureLibrary::FindFactorSetProcedure(const std::u16string& name) const {
    for (std::size_t i = 0; i < m_procedures.size(); ++i)
        if (plat::EqualsNoCase(m_procedures[i]->m_name, name)) return static_cast<int>(i);
    return -1;
}

CFactorSetProcedure* CCalibrationProcedureLibrary::GetFactorSetProcedure(const std::u16string& name) const {
    return GetFactorSetProcedure(FindFactorSetProcedure(name));
}

// Takes ownership. The returned pointer stays valid when the vector grows, because only the owning
// pointers move.
CFactorSetProcedure* CCalibrationProcedureLibrary::AddFactorSetProcedure(std::unique_ptr<CFactorSetProcedure> procedure) {
    if (!procedure) return nullptr;
    m_procedures.push_back(std::move(procedure));
    return m_procedures.back().get();
}

bool CCalibrationProcedureLibrary::RemoveFactorSetProcedure(int index) {
    if (!GetFactorSetProcedure(index)) return false;
    // Destroys the procedure and shifts the later ones down: after removing index 1 of three, the
    // former index 2 is 1.
    m_procedures.erase(m_procedures.begin() + index);
    return true;
}

// Writes the current version whatever version was loaded, so saving upgrades an older file.
bool CCalibrationProcedureLibrary::Save() {
    calfile::Writer w(kMagic, kVersion);
    w.U32(static_cast<std::uint32_t>(m_procedures.size()));
    for (const auto& p : m_procedures) {
        w.Text(p->m_name);
        w.Text(p->m_unit);
        w.F32(p->m_calibrationState);
        w.Bool(p->m_factory);
        w.U32(static_cast<std::uint32_t>(p->GetNumberOfFactorSetSteps()));
        for (int s = 0; s < p->GetNumberOfFactorSetSteps(); ++s) calfile::WriteStep(w, *p->GetFactorSetStep(s));
        w.U32(static_cast<std::uint32_t>(p->GetNumberOfFactorSetCurves()));
        for (int c = 0; c < p->GetNumberOfFactorSetCurves(); ++c) {
            const CFactorSetCurve* curve = p->GetFactorSetCurve(c);
            w.Text(curve->m_name);
            w.I32(curve->m_option);
            std::vector<std::uint32_t> indices;
            // Turns step pointers into positions, keeping the order of association: with steps A,
            // B, C, a curve tied to C then A stores 2, 0. A pointer that matches none of this
            // procedure's steps adds no index, and the count is taken from the collected list so
            // that it agrees with what follows.
            for (int a = 0; a < curve->GetNumberOfAssociatedFactorSteps(); ++a)
                for (int s = 0; s < p->GetNumberOfFactorSetSteps(); ++s)
                    if (p->GetFactorSetStep(s) == curve->GetAssociatedFactorStep(a)) indices.push_back(std::uint32_t(s));
            w.U32(static_cast<std::uint32_t>(indices.size()));
            for (std::uint32_t i : indices) w.U32(i);
        }
    }
    w.U32(static_cast<std::uint32_t>(m_pure.size()));
    for (const auto& p : m_pure) {
        w.Text(p->m_name);
        w.U32(static_cast<std::uint32_t>(p->GetNumberOfSteps()));
        for (int s = 0; s < p->GetNumberOfSteps(); ++s) calfile::WriteStep(w, *p->GetStep(s));
    }
    // The factor-set count is repeated as a closing mark, which Load compares with the first one.
    w.U32(static_cast<std::uint32_t>(m_procedures.size()));
    return calfile::Save(m_filePath, kWhat, w, m_file);
}

// Both lists are emptied first, so a refused file leaves the library empty rather than with its
// former contents, and earlier procedure pointers are dead.
bool CCalibrationProcedureLibrary::Load() {
    m_procedures.clear();
    m_pure.clear();
    calfile::Body file;
    if (!calfile::BeginLoad(m_filePath, kWhat, kMagic, kVersion, file, m_file)) return true;
    if (m_file.refused) return false;
    calfile::Reader r(file.data + file.offset, file.length);
    // Reading goes into local lists; once ok turns false the loops stop and the partial objects
    // are dropped.
    std::vector<std::unique_ptr<CFactorSetProcedure>> procedures;
    std::uint32_t count = 0, closing = 0;
    bool ok = r.Count(count, 16);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        auto p = std::make_unique<CFactorSetProcedure>();
        std::uint32_t steps = 0, curves = 0;
        // Version 1 has no factory flag, so m_factory then keeps the value it was constructed
        // with.
        ok = r.Text(p->m_name) && r.Text(p->m_unit) && r.F32(p->m_calibrationState) &&
             (file.version < 2 || r.Bool(p->m_factory)) && r.Count(steps, 40);
        for (std::uint32_t s = 0; ok && s < steps; ++s) {
            auto step = std::make_unique<CFactorSetStep>();
            ok = calfile::ReadStep(r, *step);
            p->AddFactorSetStep(std::move(step));
        }
        ok = ok && r.Count(curves, 12);
        for (std::uint32_t c = 0; ok && c < curves; ++c) {
            auto curve = std::make_unique<CFactorSetCurve>();
            std::uint32_t associated = 0;
            ok = r.Text(curve->m_name) && r.I32(curve->m_option) && r.Count(associated, 4);
            for (std::uint32_t a = 0; ok && a < associated; ++a) {
                std::uint32_t index = 0;
                // Steps are read before curves so that the index can be resolved here. With 4
                // steps, 0 to 3 pass and 4 refuses the whole file.
                ok = r.U32(index) && index < steps;
                if (ok) curve->AddAssociatedFactorStep(p->GetFactorSetStep(static_cast<int>(index)));
            }
            p->AddFactorSetCurve(std::move(curve));
        }
        procedures.push_back(std::move(p));
    }
    std::vector<std::unique_ptr<CPureProcedure>> pure;
    std::uint32_t pureCount = 0;
    // In a version 1 file the closing count follows the factor-set procedures directly.
    if (ok && file.version >= 2) {
        ok = r.Count(pureCount, 8);
        for (std::uint32_t i = 0; ok && i < pureCount; ++i) {
            auto p = std::make_unique<CPureProcedure>();
            std::uint32_t steps = 0;
            ok = r.Text(p->m_name) && r.Count(steps, 40);
            for (std::uint32_t s = 0; ok && s < steps; ++s) {
                auto step = std::make_unique<CCalibrationStep>();
                ok = calfile::ReadStep(r, *step);
                p->AddStep(std::move(step));
            }
            pure.push_back(std::move(p));
        }
    }
    // The closing value must equal the factor-set count, not the pure one.
    ok = ok && r.U32(closing) && closing == count && r.EndsWithChecksum(file.checksum);
    if (!ok) return calfile::Refuse(m_filePath, kWhat, "its contents do not read whole or do not match their checksum", m_file);
    m_procedures = std::move(procedures);
    m_pure = std::move(pure);
    return true;
}
