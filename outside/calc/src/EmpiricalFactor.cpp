// Empirical factors: the curve they predict and their rows in the results database.
#include "calc/EmpiricalFactor.h"
#include "interfaces/QuelvaDBInterface.h"
#include "platform/Text.h"

// Holds one empirical curve, predicts rates from it and carries it to and from database rows.
// GetFactors and SaveFactors apply FromRow and ToRow to a model's whole list, and saving hands
// over that list in one replacing call, so it should be complete. Without a database, GetFactors
// succeeds with an empty list, while saving, renaming and deleting return false.
void CEmpiricalFactor::SetFactors(std::u16string name, bool linear, int rateType, bool normaliseToTotal, bool compton,
                                  bool zeroOffset, std::vector<double> coefficients, std::u16string unit) {
    m_name = std::move(name);
    m_linear = linear;
    m_rateType = rateType;
    m_normaliseToTotal = normaliseToTotal;
    m_compton = compton;
    m_zeroOffset = zeroOffset;
    m_coefficients = std::move(coefficients);
    m_unit = std::move(unit);
}

// The argument decides the form of the curve, not m_linear, and missing coefficients count as
// zero. Coefficients 1, 2, 3 at x = 2 give 5 as linear and 17 as quadratic.
double CEmpiricalFactor::GetPredictedRate(double x, bool linear) const {
    auto c = [this](std::size_t i) { return i < m_coefficients.size() ? m_coefficients[i] : 0.0; };
    return c(0) + c(1) * x + (linear ? 0.0 : c(2) * x * x);
}

std::u16string CEmpiricalFactor::GetStringWithElementLabel() const {
    std::u16string text = m_name;
    if (!m_unit.empty()) text += u" (" + m_unit + u")";
    return text + (m_linear ? u" linear" : u" quadratic");
}

EmpiricalFactorRow CEmpiricalFactor::ToRow() const {
    // The values are matched by position, so their order must follow the members of
    // EmpiricalFactorRow.
    return {m_name, m_rateType, m_normaliseToTotal, m_compton, m_zeroOffset, m_linear, m_dirty, m_coefficients, m_unit};
}

CEmpiricalFactor CEmpiricalFactor::FromRow(const EmpiricalFactorRow& row) {
    CEmpiricalFactor f;
    f.SetFactors(row.curve, row.linear, row.rateType, row.normaliseToTotal, row.compton, row.zeroOffset,
                 row.coefficients, row.unit);
    // SetFactors does not touch the dirty flag, so it is restored separately.
    f.m_dirty = row.dirty;
    return f;
}

bool CEmpiricalFactor::GetFactors(const std::u16string& model, CQuelvaDBInterface* database, List& out) {
    // Cleared before anything can fail, so a failed read never leaves old factors behind.
    out.clear();
    if (!database) return true;
    std::vector<EmpiricalFactorRow> rows;
    if (plat::Failed(database->GetEmpiricalFactors(model, rows))) return false;
    for (const EmpiricalFactorRow& row : rows) out.push_back(std::make_unique<CEmpiricalFactor>(FromRow(row)));
    return true;
}

bool CEmpiricalFactor::SaveFactors(const std::u16string& model, CQuelvaDBInterface* database, const List& factors) {
    if (!database) return false;
    std::vector<EmpiricalFactorRow> rows;
    // Null entries are skipped; an empty list is still sent to the database.
    for (const auto& f : factors)
        if (f) rows.push_back(f->ToRow());
    return plat::Succeeded(database->ReplaceEmpiricalFactors(model, rows));
}

bool CEmpiricalFactor::RenameFactors(CQuelvaDBInterface* database, const std::u16string& oldName,
                                     const std::u16string& newName) {
    return database && plat::Succeeded(database->RenameEmpiricalFactors(oldName, newName));
}

bool CEmpiricalFactor::DeleteFactors(CQuelvaDBInterface* database, const std::u16string& model) {
    return database && plat::Succeeded(database->DeleteEmpiricalFactors(model));
}
