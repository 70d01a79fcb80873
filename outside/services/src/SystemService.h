// The system service: named settings, system values, users, password settings and the serial
// number in the settings database, and queries of the results database (both SQLite files in the
// data folder).
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "ResultSearch.h"
#include "SqliteDatabase.h"
#include "interfaces/QelSystem.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class ExportTemplateSetObject;
struct HardwareParameterSet;

class SystemService final : public ServiceObject<QelSystem> {
public:
    explicit SystemService(ServiceContextPtr context);

    int GetSystemValue(int id) override;
    // From the mode manager's mode: its beam's enabled flag.
    bool IsBeamEnabled(int modeId, int beam) override;
    // The modes' beams and their activation, kept in the mode manager's mode file. The filter
    // number is the beam's filter by the wheel table of FilterNumber; a number that names no
    // filter, or the number the beam has already, leaves its filter as it is.
    plat::HRESULT EnableBeam(int modeId, int beam) override;
    plat::HRESULT DisableBeam(int modeId, int beam) override;
    plat::HRESULT ActivateMode(int modeId) override;
    plat::HRESULT DeactivateMode(int modeId) override;
    double GetBeamParameter(int modeId, int beam, int parameter) override;
    plat::HRESULT SetBeamParameter(int modeId, int beam, int parameter, float value) override;
    // Instrument parameters 4 to 7 are mode 1's beam 1: voltage, current, filter and background.
    bool CheckModeBeamParameterText(std::u16string& out, int id);
    plat::HRESULT SetCheckModeBeamParameter(int id, float value);
    // The wheel position of a beam's filter name, 0 for a name the wheel does not hold.
    static int FilterNumber(const std::u16string& name);
    plat::HRESULT SetSystemValue(int id, int value) override;
    float GetSystemValueFloat(int id) override;
    plat::HRESULT SetSystemValueFloat(int id, float value) override;

    bool GetSettingText(const char16_t* section, const char16_t* profile, const char16_t* key,
                        std::u16string& out) override;
    bool GetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                    plat::VARIANT* out) override;
    plat::HRESULT SetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                             const char16_t* value, bool last) override;
    bool GetSettingWString(const char16_t* section, const char16_t* profile, const char16_t* key,
                           std::u16string& out) override;
    plat::HRESULT SetSettingWString(const char16_t* section, const char16_t* profile, const char16_t* key,
                                    const char16_t* value) override;
    using QelSystem::GetSettingString;
    std::u16string& GetSettingString(std::u16string& out, const char16_t* store, const char16_t* section,
                                     const char16_t* key, const char16_t* defaultValue) override;
    int GetSettingInt(const char16_t* store, const char16_t* section, const char16_t* key,
                      int defaultValue) override;
    plat::HRESULT SetSettingInt(const char16_t* store, const char16_t* section, const char16_t* key,
                                int value) override;
    plat::HRESULT DeleteSetting(const char16_t* profile, const char16_t* section,
                                const char16_t* key) override;
    plat::HRESULT Flush() override;

    plat::HRESULT SetPasswordSetting(const char16_t* store, const char16_t* key,
                                     const char16_t* password) override;
    int CheckPasswordSetting(const char16_t* store, const char16_t* key, const char16_t* typed) override;
    plat::HRESULT AddUserWithPasswordSetting(UserAccount account, const char16_t* store, const char16_t* key) override;

    plat::HRESULT EnumerateUsers(int* count, std::vector<std::u16string>* names, int kind, int* reserved1,
                                 int* reserved2) override;
    bool FindUser(std::u16string name, UserAccount& out) override;
    plat::HRESULT AddUser(UserAccount account) override;
    // Inserts an account whose password hash is made already.
    plat::HRESULT InsertUserLocked(const UserAccount& account, const std::string& hash);
    plat::HRESULT UpdateUser(UserAccount account) override;
    bool DeleteUser(std::u16string name) override;
    bool VerifyUserPassword(std::u16string name, std::u16string password) override;

    bool IsDatabaseReady() override;
    // The database that last failed to open (settings or results) and why.
    bool GetDatabaseProblem(std::u16string& file, std::u16string& reason) override;
    // Renames that database with the date and time beside itself; the next use makes a new one.
    plat::HRESULT SetDamagedDatabaseAside(std::u16string& asideName) override;
    plat::HRESULT GetAnalyzerSerialNumber(std::u16string& out) override;
    int CompareAnalyzerSerialNumber(const char16_t* instrumentSerial) override;
    plat::HRESULT SetAnalyzerSerialNumber(const char16_t* instrumentSerial) override;
    plat::HRESULT GetSerialNumberText(std::u16string& out, int reserved) override;
    bool NeedsTimeUpdate() override;
    plat::HRESULT ForwardValue(unsigned value) override;
    plat::HRESULT ForwardCode(int code) override;
    plat::HRESULT GetSimulationStatus(QelSimulationStatus** out) override;

    bool QueryDatabase(int database, const char16_t* sql, QelRecordSet** out) override;
    bool QueryDatabaseWithParameters(int database, const char16_t* sql,
                                     const std::vector<std::u16string>& parameters,
                                     QelRecordSet** out) override;
    long long GetMaxRecordId(int database, const char16_t* table, const char16_t* condition) override;
    int StoreResult(QelAnalysisResult* result) override;
    int StoreCalCheckResult(QelCalCheckResult* result) override;
    plat::HRESULT LoadResult(int id, QelAnalysisResult* into) override;
    bool LoadResultSpectrum(const char16_t* displayName, int beamIndex, QelSpectrumData* into) override;
    bool LoadReferenceResult(const char16_t* name, int reserved, QelCalCheckResult* into) override;
    bool HasResultImage(const char16_t* displayName) override;
    bool ListSpectrumDays(std::vector<StoredSpectrumDay>& out, int reserved) override;
    bool ListSpectraOfDay(std::vector<StoredSpectrumEntry>& out, const plat::SYSTEMTIME& first,
                          const plat::SYSTEMTIME& last) override;
    long long GetMinRecordId(int database, const char16_t* table, const char16_t* condition) override;

    bool IsPassFailEnabled() override;
    plat::HRESULT SetPassFailEnabled(bool enabled) override;
    plat::HRESULT GetSelectedGrade(std::u16string& library, std::u16string& grade) override;
    plat::HRESULT SetSelectedGrade(const char16_t* library, const char16_t* grade) override;
    int GetElementOrder() override;
    plat::HRESULT GetCustomElementOrder(std::map<int, std::u16string>& out) override;
    plat::HRESULT SetElementOrder(int order) override;
    plat::HRESULT BeginCustomElementOrder() override;
    plat::HRESULT AddCustomElementOrderItem(const char16_t* symbol, int position) override;
    plat::HRESULT CommitCustomElementOrder() override;
    // The compound registry: a table of the settings database; a formula's factor is computed
    // when it is added (and for one not registered).
    plat::HRESULT GetElementCompounds(int element, std::map<std::u16string, double>& out) override;
    plat::HRESULT GetCompoundFactor(const char16_t* formula, double* factor, int reserved) override;
    plat::HRESULT AddCompound(const char16_t* formula) override;
    std::u16string GetInfoFieldLabel(int field) override;

    // Camera geometry (named settings of section "Camera", profile "System") and camera images.
    plat::HRESULT GetCameraCropRect(int* left, int* top, int* right, int* bottom) override;
    plat::HRESULT SetCameraCropRect(int left, int top, int right, int bottom) override;
    plat::HRESULT GetCameraCursor(int* kind, int size[2], int offset[2], int flag) override;
    plat::HRESULT SetCameraCursor(int kind, const int size[2], const int offset[2]) override;
    plat::HRESULT SetAuxCameraRect(int left, int top, int right, int bottom) override;
    plat::HRESULT StoreCameraImage(const char16_t* name, const char16_t* file, int reserved, int cursorKind, int sizeX,
                                   int sizeY, int offsetX, int offsetY, int left, int top, int right, int bottom,
                                   int flags) override;
    plat::HRESULT ExportResultImage(const char16_t* name, const char16_t* file, CameraImageGeometry* out) override;
    // The shipped filter wheel: positions 1 to 7, the collimator at 6.
    bool GetPositionRecord(int position, QelPositionRecord* out) override;

    // The factory's hardware settings (SystemServiceHardware.cpp): numbered parameters kept as
    // system values, the detector pair, acoustic signals and the boards' block as named settings,
    // the detector defaults and "GeneralSettings" in the results database.
    plat::HRESULT GetInstrumentParameterText(std::u16string& out, int id) override;
    plat::HRESULT SetInstrumentParameter(int id, float value) override;
    plat::HRESULT GetDppParameterText(std::u16string& out, int index) override;
    plat::HRESULT SetDppParameter(int index, float value) override;
    float GetEnergySlope() override;
    plat::HRESULT SetEnergySlope(float slope) override;
    int GetStoredDetectorIdA() override;
    int GetStoredDetectorIdB() override;
    bool ApplyDetectorDefaults(int idA, int idB, bool flag) override;
    bool QueryTable(int database, const char16_t* sql, QelRecordSet** out) override;
    plat::HRESULT UpdateTable(int database, const char16_t* table, const char16_t* condition,
                              QelNamedValueSet* values) override;
    plat::HRESULT SetDebugValue(int index, double value) override;
    plat::HRESULT GetAcousticSignal(int index, std::u16string& out) override;
    plat::HRESULT SetAcousticSignal(int index, const char16_t* value) override;
    plat::HRESULT GetExposureCounter(QelExposureCounter** out) override;
    plat::HRESULT StorePdbSettings(const PdbSettingsBlock& block) override;
    // What the simulated runs use: a parameter as a number (its default when never set), and the
    // tube's time added after a run.
    double InstrumentParameter(int id);
    double DppParameter(int index);
    void AddExposureSeconds(double seconds);
    // A passed calibration check standardises the instrument for parameter 9's hours; a failed one
    // ends it.
    bool IsStandardized() override;

    // Fingerprints (SystemServiceFingerprints.cpp).
    bool GetFingerprintLibraryList(std::vector<std::u16string>& names, std::vector<std::u16string>& flags) override;
    bool SetFingerprintLibrarySelected(const std::u16string& name, bool selected, int& index) override;
    bool RenameFingerprintLibrary(const std::u16string& newName, const std::u16string& oldName) override;
    bool DeleteFingerprintLibrary(const std::u16string& name) override;
    bool GetFingerprintLibraryParams(FingerprintLibraryParams& params) override;
    bool SetFingerprintLibraryParams(const FingerprintLibraryParams& params) override;
    bool GetFingerprintRecords(const std::vector<std::u16string>& libraries, std::vector<CFingerprint>& out) override;
    bool AddFingerprint(const CFingerprint& record, const std::u16string& library) override;
    bool RenameFingerprint(const std::u16string& newName, const std::u16string& oldName,
                           const std::u16string& library) override;
    bool DeleteFingerprint(const std::u16string& name, const std::u16string& library) override;
    bool GetFingerprintComposition(const std::u16string& name,
                                   std::vector<std::pair<std::u16string, double>>& out) override;
    bool SetFingerprintElements(const std::vector<std::u16string>& elements, const std::u16string& name) override;
    bool GetSpecialElements(const std::u16string& name, const std::u16string& library,
                            std::vector<std::u16string>& out) override;
    bool SetSpecialElements(const std::vector<std::u16string>& elements, const std::u16string& name,
                            const std::u16string& library) override;
    void SetStandardized(bool passed);
    // The computer's time, seconds since the epoch to the microsecond.
    static double SecondsNow();
    plat::HRESULT WithdrawStandardization(const plat::SYSTEMTIME& measuredAt) override;
    // The boards' block last stored (all -1 when none).
    PdbSettingsBlock StoredPdbSettings();

    // The symbols of a configured element order ("Fe, Ni;Cr"): positions from 1, entries that name
    // no element skipped, symbols in their usual letter case.
    static std::map<int, std::u16string> ParseElementOrder(std::u16string_view text);

    // The compound displays' prompt flags, by mode: in memory only, so a restart clears them.
    bool GetSuppressSumPrompt(int modeId);
    void SetSuppressSumPrompt(int modeId, bool suppress);

    // Closes both databases (pending writes committed); the next call opens them again.
    void CloseDatabases();

    plat::HRESULT SearchResults(ResultSearchFilter filter) override;
    plat::HRESULT GetSearchResults(std::vector<ResultListEntry>& out) override;
    plat::HRESULT GetSearchSummary(ResultSearchSummary& out) override;
    plat::HRESULT GetSearchWindow(int first, int count, std::vector<ResultListEntry>& out) override;
    int FindSearchPosition(int id) override;
    plat::HRESULT GetResultDays(std::vector<ResultDay>& out, int reserved) override;
    plat::HRESULT GetResultModeList(std::vector<ResultModeEntry>& out) override;
    int OpenDayResults(const plat::SYSTEMTIME& day, int reserved) override;
    bool FetchDayResult(int mode, QelAnalysisResult* into, int flag) override;
    plat::HRESULT UpdateStoredResult(QelAnalysisResult* result) override;
    plat::HRESULT GetResultGroups(QelResultGroups** out) override;
    plat::HRESULT GetTrendTemplates(QelTrendTemplateSet** out) override;
    plat::HRESULT GetTrendFilterTemplates(QelTrendFilterSet** out) override;

    // The export engine (SystemServiceExport.cpp).
    plat::HRESULT GetExportTemplateSet(QelExportTemplateSet** out) override;
    plat::HRESULT RunExport(QelExporter* job) override;
    plat::HRESULT DeleteResults(QelExporter* job) override;
    // "General"/"User1"/"DetectableElements" when it is not stored: the current mode's elements.
    bool DetectableElementsFallback(const char16_t* section, const char16_t* profile, const char16_t* key,
                                    std::u16string& out);

    // Runs work on the open results database under the service's lock; false (work not run) when
    // the database cannot be opened.
    bool WithResults(const std::function<void(SqliteDatabase&)>& work);
    // Kept in the mode's current method: the method text as its "CalibrationMethod" value and the
    // model as the "EmpiricalCalName" value the engine reads; the mode is saved.
    // Kept as settings of section "FactoryCalibration", profile the mode key.
    std::u16string GetCalibrationProcedureName(int modeId, const std::u16string& key, int kind) override;
    plat::HRESULT SetCalibrationProcedureName(int modeId, const std::u16string& key, const std::u16string& name,
                                              int kind) override;
    std::u16string GetSelectedRegionsTable(int modeId, const std::u16string& key, int beam) override;
    plat::HRESULT SetSelectedRegionsTable(int modeId, const std::u16string& key, const std::u16string& table,
                                          int beam) override;
    plat::HRESULT SetModeCalibration(int modeId, const std::u16string& method, const std::u16string& model,
                                     int kind) override;
    const ServiceContextPtr& Context() const { return context_; }

private:
    ~SystemService() override;

    // A numbered parameter of a parameter set of SystemServiceHardware.cpp.
    double Parameter(const HardwareParameterSet& set, int n);
    plat::HRESULT ParameterText(const HardwareParameterSet& set, int n, std::u16string& out);
    plat::HRESULT SetParameter(const HardwareParameterSet& set, int n, float value);
    bool EnsureOpenLocked();
    bool CreateSchemaLocked();
    bool EnsureResultsLocked();
    void NoteProblemLocked(const std::filesystem::path& file, const SqliteDatabase& database);
    void SeedBuiltInPasswordsLocked();
    std::optional<std::u16string> ReadSettingLocked(const char16_t* section, const char16_t* profile,
                                                    const char16_t* key);
    plat::HRESULT WriteSettingLocked(const char16_t* section, const char16_t* profile, const char16_t* key,
                                     const char16_t* value, bool grouped);
    plat::HRESULT SetSystemValueLocked(int id, double value);
    plat::HRESULT SetPasswordLocked(const char16_t* store, const char16_t* key, const char16_t* password);
    std::optional<std::u16string> ReadInfoLocked(const char* key);
    // A write outside a group commits the group that may be open.
    void CommitPendingLocked();
    // Integer camera settings of the given keys (0 for a missing one); their write, grouped.
    void ReadCameraValuesLocked(std::initializer_list<const char16_t*> keys, int* values);
    plat::HRESULT WriteCameraValuesLocked(std::initializer_list<const char16_t*> keys, const int* values);
    bool EnsureCompoundsLocked();
    long long RecordIdQuery(const char16_t* function, int database, const char16_t* table,
                            const char16_t* condition);

    std::shared_ptr<class TrendSetup> Trend();
    // Appends the stored result to the auto-export file when the switch is on.
    void AutoExport(int recordId);
    QelPtr<ExportTemplateSetObject> ExportSet();
    void PostExportProgress(int rows);
    // The nominal compositions a data export needs, looked up without the lock held.
    std::function<std::u16string(const std::u16string&)> NominalsFor(const struct ExportLayout& layout,
                                                                      const struct ExportRun& run);

    ServiceContextPtr context_;
    std::mutex exportMutex_;
    QelPtr<ExportTemplateSetObject> exportSet_;
    std::mutex mutex_;
    SqliteDatabase settings_;
    SqliteDatabase results_;
    bool ready_ = false;
    std::filesystem::path problemFile_;
    std::u16string problem_;
    bool inGroup_ = false;
    std::map<int, double> systemValues_;
    ResultSearch::Kept search_;
    std::vector<int> dayResults_;
    std::size_t nextDayResult_ = 0;
    // The configured element order between Begin and Commit (position to symbol).
    std::optional<std::map<int, std::u16string>> pendingOrder_;
    std::map<int, bool> suppressSumPrompt_;
    std::mutex trendMutex_;
    std::shared_ptr<class TrendSetup> trend_;
};
