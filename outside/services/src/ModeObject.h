// A QelMode: one method of one mode of the mode store. It reads and writes the store under its
// lock; once its method is deleted every operation fails.
#pragma once
#include "ModeStore.h"
#include "ServiceObject.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelResults.h"
#include <memory>

class ModeObject final : public ServiceObject<QelMode> {
public:
    ModeObject(std::shared_ptr<ModeStore> store, int modeId, QelMethodHandle method);

    int GetModeId() override { return modeId_; }
    int GetModeValue(int index) override;
    std::u16string GetModeString(int index) override;
    std::u16string GetTitle() override;
    std::u16string GetModeLabel() override;
    std::u16string GetMethodName() override;
    // "<mode id>_<method name>".
    std::u16string GetKey() override;
    QelMethodHandle GetMethodHandle() override { return method_; }
    // The peak location pair, kept as the method's named values "PeakLocationType" and
    // "PeakLocationPolicy" (0 while unset).
    plat::HRESULT GetPeakLocationSettings(int* type, int* policy) override;
    plat::HRESULT SetPeakLocationSettings(int type, int policy) override;

    plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* value) override;
    plat::HRESULT SetValue(const char16_t* name, const plat::VARIANT& value) override;
    plat::HRESULT RemoveValue(const char16_t* name) override;
    // The method's named value kCalibrationMethodValue, set by QelSystem::SetModeCalibration.
    std::u16string GetCalibrationMethod() override;
    static constexpr const char16_t* kCalibrationMethodValue = u"CalibrationMethod";
    plat::HRESULT GetSectionValue(const char16_t* section, const char16_t* key,
                                  plat::VARIANT* value) override;
    plat::HRESULT SetSectionValue(const char16_t* section, const char16_t* key, plat::VARIANT value) override;
    plat::HRESULT GetIndexedValue(int index, plat::VARIANT* value) override;
    plat::HRESULT SetIndexedValue(int index, plat::VARIANT value) override;

    int GetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                      int defaultValue) override;
    plat::HRESULT SetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                                int value) override;
    std::u16string GetSettingText(const char16_t* profile, const char16_t* section, const char16_t* key,
                                  const char16_t* defaultValue) override;
    plat::HRESULT SetSettingText(const char16_t* profile, const char16_t* section, const char16_t* key,
                                 const char16_t* value) override;

    plat::HRESULT Save() override;
    plat::HRESULT SetInfoField(int index, const char16_t* value, const char16_t* name, int reserved) override;
    plat::HRESULT GetInfoField(int index, std::u16string& value, std::u16string& name) override;
    plat::HRESULT SetAutoIncrementStep(int field, int step) override;
    int GetAutoIncrementStep(int field) override;
    plat::HRESULT GetTestInfoList(QelTestInfoList** out) override;

    const QelBeamRecord* GetBeam(int beamNumber) override;
    int GetBeamCount() override;
    plat::HRESULT GetBeamTimes(int beam, int* minMs, int* maxMs, int* timeType) override;
    plat::HRESULT SetBeamTimes(int beam, int minMs, int maxMs, int timeType) override;
    bool UsesCollimator() override;
    // The method's section value "Collimator" / "Enabled"; off when it is missing.
    bool IsCollimatorEnabled() override;
    // Kept as that section value; "Collimator" / "Fixed" marks a method with a fixed collimator.
    plat::HRESULT SetCollimatorEnabled(bool on) override;
    bool UsesFixedCollimator() override;
    // The method's group values "SmartBeam" / "setting" and "ThirdBeam" / "setting" (the latter
    // only for a mode of three beams or more).
    bool HasSmartBeam() override;
    bool HasThirdBeam() override;
    // The method's group values "Collimation" / "Allowed" (on while missing) and "Collimation" /
    // "Overwrite"; the setters save the mode.
    bool IsCollimationAllowed() override;
    plat::HRESULT SetCollimationAllowed(bool on) override;
    bool GetCollimationOverwrite() override;
    plat::HRESULT SetCollimationOverwrite(bool on) override;
    // A collimated run measures one beam: a method with more beams is refused with a question.
    std::vector<QelBeamRecord> GetConditions() override;
    bool ValidateCollimator(const std::vector<QelBeamRecord>& conditions, std::u16string& message) override;
    // "CameraSpot" / "Enabled".
    bool GetSpotOption() override;
    plat::HRESULT SetSpotOption(bool on) override;
    int GetSimulationFlag() override;
    int GetUnitIndex() override;

    std::u16string GetUnitText() override;
    std::u16string GetLeadPaintClassText(int leadPaintClass, int reserved) override;
    plat::HRESULT GetPackagingDirectiveTexts(int a, int b, int c, int d, std::u16string& t1, std::u16string& t2,
                                             std::u16string& t3) override;
    int GetBeamMode() override;

    bool GetAlMode(int) override;
    int GetSortMode() override { return NamedInt(u"SortMode", 0); }
    plat::HRESULT SetSortMode(int strategy) override;
    int GetSecondBeamCondition() override { return NamedInt(u"SecondBeamCondition", 0); }
    plat::HRESULT SetSecondBeamCondition(int condition) override;
    plat::HRESULT SetLeap(int selection) override;

    // The hidden symbols are the named value "HiddenElements" ("Fe;Ni;"); a row of a hidden
    // element is listed nowhere.
    bool IsElementHidden(const char16_t* symbol) override;
    plat::HRESULT SetHiddenElements(const char16_t* symbols) override;
    plat::HRESULT PrepareRow(plat::HRESULT filled, ResultRowRecord* record) override;
    plat::HRESULT GetCompoundDisplay(QelCompoundDisplay** out) override;

private:
    ModeStore::Mode* ModeLocked();
    ModeStore::Method* MethodLocked();
    plat::HRESULT Read(const std::u16string* text, plat::VARIANT* value);
    int NamedInt(const char16_t* name, int defaultValue);
    static std::u16string InfoTextLocked(ModeStore::Method& method, const char16_t* format, int n, int k = 0);
    static int InfoIntLocked(ModeStore::Method& method, const char16_t* format, int n);

    std::shared_ptr<ModeStore> store_;
    const int modeId_;
    const QelMethodHandle method_;
    // Beam records handed out stay valid as long as this object, whatever the store does.
    std::vector<QelBeamRecord> beams_;
};
