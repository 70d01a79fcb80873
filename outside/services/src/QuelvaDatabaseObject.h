// The results database's calibration tables: the empirical factors of each model, one row per
// curve in table "EmpiricalFactors". Values are bound; a model's rows change in one transaction.
#pragma once
#include "ServiceObject.h"
#include "SystemService.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QuelvaDBInterface.h"

class QuelvaDatabaseObject final : public ServiceObject<CQuelvaDBInterface> {
public:
    explicit QuelvaDatabaseObject(QelPtr<SystemService> system)
        : ServiceObject(kQuelvaDBInterfaceId), system_(std::move(system)) {}

    plat::HRESULT GetEmpiricalFactors(const std::u16string& model, std::vector<EmpiricalFactorRow>& out) override;
    plat::HRESULT ReplaceEmpiricalFactors(const std::u16string& model,
                                          const std::vector<EmpiricalFactorRow>& rows) override;
    plat::HRESULT RenameEmpiricalFactors(const std::u16string& oldName, const std::u16string& newName) override;
    plat::HRESULT DeleteEmpiricalFactors(const std::u16string& model) override;
    plat::HRESULT GetRegionTableIndex(const std::u16string& fileName, int& index) override;
    plat::HRESULT SetFingerprintLibrarySelected(const std::u16string& name, bool selected, int& index) override;
    plat::HRESULT PrepareFingerprintSpectrum(QelSpectrumData* spectrum, int& flags) override;
    plat::HRESULT AddFingerprintRecord(const CFingerprint& record) override;

    // The coefficients as stored: numbers that read back exactly, separated by blanks.
    static std::u16string CoefficientsText(const std::vector<double>& values);
    static bool ParseCoefficients(const std::u16string& text, std::vector<double>& out);

private:
    // Runs work in a write transaction; E_FAIL (rolled back) when work or the commit fails.
    plat::HRESULT InTransaction(const std::function<bool(SqliteDatabase&)>& work);
    QelPtr<SystemService> system_;
};
