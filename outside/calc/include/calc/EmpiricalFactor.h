// The fitted factor of one curve of an empirical model, and its storage in the results database.
#pragma once
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

class CQuelvaDBInterface;
struct EmpiricalFactorRow;

class QUELVA_EXPORT CEmpiricalFactor {
public:
    using List = std::vector<std::unique_ptr<CEmpiricalFactor>>;

    void SetFactors(std::u16string name, bool linear, int rateType, bool normaliseToTotal, bool compton,
                    bool zeroOffset, std::vector<double> coefficients, std::u16string unit);
    void SetDirty(bool dirty) { m_dirty = dirty; }
    bool IsDirty() const { return m_dirty; }

    // The rate the curve predicts for a concentration: c0 + c1 x, plus c2 x^2 unless linear.
    // Missing coefficients count as 0.
    double GetPredictedRate(double x, bool linear) const;
    // The plot title: the curve's element, its unit and the fit ("Fe (%) linear").
    std::u16string GetStringWithElementLabel() const;

    // The model's factors from the database into out (emptied first; empty when the model has
    // none or there is no database). False when the database fails.
    static bool GetFactors(const std::u16string& model, CQuelvaDBInterface* database, List& out);
    // Stores the factors as the model's whole list (null slots are skipped), in one transaction.
    static bool SaveFactors(const std::u16string& model, CQuelvaDBInterface* database, const List& factors);
    // A renamed model takes its factors along; a deleted one loses them.
    static bool RenameFactors(CQuelvaDBInterface* database, const std::u16string& oldName,
                              const std::u16string& newName);
    static bool DeleteFactors(CQuelvaDBInterface* database, const std::u16string& model);

    EmpiricalFactorRow ToRow() const;
    static CEmpiricalFactor FromRow(const EmpiricalFactorRow& row);
    bool operator==(const CEmpiricalFactor&) const = default;

    std::u16string m_name;  // the curve
    int m_rateType = 2;
    bool m_normaliseToTotal = false;
    bool m_compton = false;
    bool m_zeroOffset = false;
    bool m_linear = true;
    std::vector<double> m_coefficients;
    std::u16string m_unit;
    bool m_dirty = false;
};
