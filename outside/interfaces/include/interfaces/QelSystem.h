// The measuring system's system service: named settings, system values by number, users, the
// analyser's serial number and queries of the results database.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelCalCheckResult.h"
#include "interfaces/QelExport.h"
#include "interfaces/QelFactoryHardware.h"
#include "interfaces/QelFingerprint.h"
#include "interfaces/QelNamedValueSet.h"
#include "interfaces/QelRecordSet.h"
#include "interfaces/QelResultGroups.h"
#include "interfaces/QelResults.h"
#include "interfaces/QelSimulationStatus.h"
#include "interfaces/QelTrend.h"
#include "interfaces/ResultSearch.h"
#include "interfaces/UserAccount.h"
#include <map>
#include <string>
#include <vector>

// What is stored with a camera image: the cursor, the crop band and the flags (bit 0 the image flag).
struct CameraImageGeometry {
    int cursorKind = 0;
    int cursorSize[2] = {0, 0};
    int cursorOffset[2] = {0, 0};
    int crop[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int flags = 0;
};

// A day with stored spectra, and one stored spectrum: its result's display name and beam (from 1).
struct StoredSpectrumDay {
    plat::SYSTEMTIME date{};
    int spectrumCount = 0;
};
struct StoredSpectrumEntry {
    std::u16string name;
    int beamNumber = 0;
};

// A position of the instrument's filter wheel (1 to 7): its name, its value and whether it holds
// the collimator.
struct QelPositionRecord {
    std::u16string name;
    double value = 0.0;
    bool collimator = false;
};

inline constexpr const char16_t* kQelSystemId = u"{7B840CC7-8634-4cb4-9378-DFEE564FAC02}";

// What the setting operations read for a stored password: a text no one can type.
inline constexpr const char16_t* kHashedPasswordMarker = u"\x1F(hashed)";

class QelSystem : public QelObject {
public:
    // Numbered system values (integer and real views of one value; 0 when never set).
    virtual int GetSystemValue(int id) = 0;
    virtual plat::HRESULT SetSystemValue(int id, int value) = 0;
    virtual float GetSystemValueFloat(int id) = 0;
    virtual plat::HRESULT SetSystemValueFloat(int id, float value) = 0;

    // Named settings. One store keyed by (section, profile, key); section, profile and key ignore
    // letter case. The VARIANT and text operations take (section, profile, key), the typed
    // string and integer operations (profile, section, key) — "store" is the profile.
    virtual bool GetSettingText(const char16_t* section, const char16_t* profile, const char16_t* key,
                                std::u16string& out) = 0;
    // False, *out untouched, when the key is missing; otherwise a VT_BSTR (the caller clears it).
    virtual bool GetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                            plat::VARIANT* out) = 0;
    // last: the final write of a group; writes before it are committed together with it (and
    // by Flush at the latest). A null value stores the empty text.
    virtual plat::HRESULT SetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                                     const char16_t* value, bool last) = 0;
    // Empty when missing.
    virtual bool GetSettingWString(const char16_t* section, const char16_t* profile, const char16_t* key,
                                   std::u16string& out) = 0;
    virtual plat::HRESULT SetSettingWString(const char16_t* section, const char16_t* profile,
                                            const char16_t* key, const char16_t* value) = 0;
    // Writes the stored text, or the default when missing, into out and returns out.
    virtual std::u16string& GetSettingString(std::u16string& out, const char16_t* store,
                                             const char16_t* section, const char16_t* key,
                                             const char16_t* defaultValue) = 0;
    std::u16string& GetSettingString(std::u16string& out, const char16_t* store, const char16_t* section,
                                     const char16_t* key, const std::u16string& defaultValue) {
        return GetSettingString(out, store, section, key, defaultValue.c_str());
    }
    // The default when missing or not a whole number.
    virtual int GetSettingInt(const char16_t* store, const char16_t* section, const char16_t* key,
                              int defaultValue) = 0;
    virtual plat::HRESULT SetSettingInt(const char16_t* store, const char16_t* section, const char16_t* key,
                                        int value) = 0;
    // S_FALSE when there was no such setting.
    virtual plat::HRESULT DeleteSetting(const char16_t* profile, const char16_t* section,
                                        const char16_t* key) = 0;
    // Commits pending setting writes and checkpoints the databases.
    virtual plat::HRESULT Flush() = 0;

    // Passwords of the password prompts and built-in accounts (section "password" of a store):
    // never kept in clear. Writing such a key with the setting operations stores its hash; reading
    // it gives kHashedPasswordMarker when one is stored (never the password), so a caller that
    // compares texts fails closed instead of falling back to a default. Check with CheckPasswordSetting.
    virtual plat::HRESULT SetPasswordSetting(const char16_t* store, const char16_t* key,
                                             const char16_t* password) = 0;
    // 1 when the typed text equals the stored password (letter case counts), 0 when it differs,
    // -1 when none is stored for the key.
    virtual int CheckPasswordSetting(const char16_t* store, const char16_t* key, const char16_t* typed) = 0;
    // Adds the account (its password field ignored) with the password stored under key as its
    // password, matched as account passwords are; E_FAIL when none is stored for the key.
    virtual plat::HRESULT AddUserWithPasswordSetting(UserAccount account, const char16_t* store,
                                                     const char16_t* key) = 0;

    // Users. EnumerateUsers writes the number of accounts into *count and, when names is given,
    // replaces its content by the names in the order the accounts were added; the three last
    // arguments are accepted and not used.
    virtual plat::HRESULT EnumerateUsers(int* count, std::vector<std::u16string>* names, int kind = 0,
                                         int* reserved1 = nullptr, int* reserved2 = nullptr) = 0;
    // Found: fills the account (password empty) and answers true. Names match exactly.
    virtual bool FindUser(std::u16string name, UserAccount& out) = 0;
    // QEL_E_ALREADY_EXISTS for a stored name, E_INVALIDARG for an empty name or password.
    virtual plat::HRESULT AddUser(UserAccount account) = 0;
    // Found by name (QEL_E_NOT_FOUND otherwise); an empty password keeps the stored one.
    virtual plat::HRESULT UpdateUser(UserAccount account) = 0;
    virtual bool DeleteUser(std::u16string name) = 0;
    // True when the account exists and the typed password matches ignoring letter case.
    virtual bool VerifyUserPassword(std::u16string name, std::u16string password) = 0;

    // True once the databases are open.
    virtual bool IsDatabaseReady() = 0;
    // The database file that cannot be opened and why; false when both open.
    virtual bool GetDatabaseProblem(std::u16string& file, std::u16string& reason) {
        (void)file, (void)reason;
        return false;
    }
    // Keeps that file aside under its name with the date and time added, so the next start makes
    // a new one; S_OK with the new name, S_FALSE when there is no such file.
    virtual plat::HRESULT SetDamagedDatabaseAside(std::u16string& asideName) {
        (void)asideName;
        return plat::S_FALSE;
    }
    // The analyser serial number stored with the database (empty when none; S_FALSE then).
    virtual plat::HRESULT GetAnalyzerSerialNumber(std::u16string& out) = 0;
    // 0 the same number, 1 none stored, 2 a different one is stored.
    virtual int CompareAnalyzerSerialNumber(const char16_t* instrumentSerial) = 0;
    virtual plat::HRESULT SetAnalyzerSerialNumber(const char16_t* instrumentSerial) = 0;
    // The serial number for file names (empty and S_FALSE when none is stored).
    virtual plat::HRESULT GetSerialNumberText(std::u16string& out, int reserved) = 0;
    // True when the clock is evidently unset (a year before 2020).
    virtual bool NeedsTimeUpdate() = 0;
    // Values the UI component passes on; kept as system values 9001 (value) and 9002 (code).
    virtual plat::HRESULT ForwardValue(unsigned value) = 0;
    virtual plat::HRESULT ForwardCode(int code) = 0;
    virtual plat::HRESULT GetSimulationStatus(QelSimulationStatus** out) = 0;

    // Runs SQL on a database (1: the results database) as given; values that come from a user go
    // as parameters (?1, ?2 ...), never into the text. True on success with *out the rows (a
    // statement without rows gives an empty set).
    virtual bool QueryDatabase(int database, const char16_t* sql, QelRecordSet** out) = 0;
    virtual bool QueryDatabaseWithParameters(int database, const char16_t* sql,
                                             const std::vector<std::u16string>& parameters,
                                             QelRecordSet** out) = 0;
    // The highest or lowest "ID" of a table (a plain name: letters, digits, '_') among the rows that
    // meet the condition (SQL as given; null or empty: every row); negative when there is none or
    // the query fails.
    virtual long long GetMaxRecordId(int database, const char16_t* table, const char16_t* condition) = 0;
    virtual long long GetMinRecordId(int database, const char16_t* table, const char16_t* condition) = 0;

    // Stored results. StoreResult keeps a result with its element rows and spectra in one
    // transaction and answers its record id (also set on the result), -1 when nothing was stored.
    // A system without a results database keeps none (the defaults answer so).
    virtual int StoreResult(QelAnalysisResult*) { return -1; }
    virtual int StoreCalCheckResult(QelCalCheckResult*) { return -1; }
    // Fills the result of that record id; a negative result when there is none.
    virtual plat::HRESULT LoadResult(int, QelAnalysisResult*) { return plat::E_NOTIMPL; }
    // The spectrum of one beam (index from 0) of the stored result of that display name.
    virtual bool LoadResultSpectrum(const char16_t*, int, QelSpectrumData*) { return false; }
    // The latest stored calibration check of that name; the second argument is not used.
    virtual bool LoadReferenceResult(const char16_t*, int, QelCalCheckResult*) { return false; }

    // Pass/fail against one chosen grade (the pass/fail options page).
    virtual bool IsPassFailEnabled() { return false; }
    virtual plat::HRESULT SetPassFailEnabled(bool) { return plat::E_NOTIMPL; }
    // The chosen grade and its library (as the grade-library list names it); both empty when none.
    virtual plat::HRESULT GetSelectedGrade(std::u16string& library, std::u16string& grade) {
        library.clear();
        grade.clear();
        return plat::S_FALSE;
    }
    virtual plat::HRESULT SetSelectedGrade(const char16_t*, const char16_t*) { return plat::E_NOTIMPL; }
    plat::HRESULT GetPassFailGrade(std::u16string& library, std::u16string& grade) {
        return GetSelectedGrade(library, grade);
    }
    plat::HRESULT SetPassFailGrade(const char16_t* library, const char16_t* grade) {
        return SetSelectedGrade(library, grade);
    }
    // The element order of result tables: 0 by atomic number, 1 by concentration, 2 configured.
    virtual int GetElementOrder() { return 0; }
    // The configured order: position (from 1) to element symbol.
    virtual plat::HRESULT GetCustomElementOrder(std::map<int, std::u16string>& out) {
        out.clear();
        return plat::S_FALSE;
    }
    virtual plat::HRESULT SetElementOrder(int) { return plat::E_NOTIMPL; }
    // A new configured order is written whole: Begin forgets what was added, Add puts a symbol at a
    // position (from 0), Commit stores the positions in ascending order in one settings group.
    // Without Commit the stored order stays as it was.
    virtual plat::HRESULT BeginCustomElementOrder() { return plat::E_NOTIMPL; }
    virtual plat::HRESULT AddCustomElementOrderItem(const char16_t*, int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT CommitCustomElementOrder() { return plat::E_NOTIMPL; }
    // The registry of compound formulas: those whose first element is z, with their factors (the
    // compound's concentration over the element's); the factor of one formula (the last argument
    // is not used); a new formula (E_INVALIDARG when it has no factor).
    virtual plat::HRESULT GetElementCompounds(int, std::map<std::u16string, double>& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT GetCompoundFactor(const char16_t*, double*, int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT AddCompound(const char16_t*) { return plat::E_NOTIMPL; }
    // The label of a test-information field (1-based); empty when none is set.
    virtual std::u16string GetInfoFieldLabel(int) { return {}; }

    // Stored-result search and browsing. SearchResults keeps the search (not its rows): the
    // results that meet the filter, oldest first, among those stored until then; GetSearchResults
    // hands out that whole list. A reader that shows a part of it reads its summary and windows of
    // it by position (0 the oldest) instead, in memory that does not grow with the list; the
    // position of a listed result id, -1 when it is not listed.
    virtual plat::HRESULT SearchResults(ResultSearchFilter) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT GetSearchResults(std::vector<ResultListEntry>& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT GetSearchSummary(ResultSearchSummary& out) {
        out = {};
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT GetSearchWindow(int, int, std::vector<ResultListEntry>& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual int FindSearchPosition(int) { return -1; }
    // The days with stored results, oldest first, each with its count; the second argument is not used.
    virtual plat::HRESULT GetResultDays(std::vector<ResultDay>& out, int) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    // The modes stored results have, by mode id.
    virtual plat::HRESULT GetResultModeList(std::vector<ResultModeEntry>& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    // Opens the results of one day (its date part) for FetchDayResult; answers their number (0:
    // none). The second argument is not used.
    virtual int OpenDayResults(const plat::SYSTEMTIME&, int) { return 0; }
    // Mode 0 the day's first result, 3 the next; false when there is none. The flag is not used.
    virtual bool FetchDayResult(int, QelAnalysisResult*, int) { return false; }
    // Writes the result's test information (values and labels) back to its stored record.
    virtual plat::HRESULT UpdateStoredResult(QelAnalysisResult*) { return plat::E_NOTIMPL; }
    // The result-groups service, add-referenced.
    virtual plat::HRESULT GetResultGroups(QelResultGroups** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    // Camera geometry in percent units (-100 left or top edge, 100 right or bottom, 0 the centre):
    // the crop band and the cursor (its kind, two sizes in pixels of a 320 x 240 picture and its
    // offset). The flag of GetCameraCursor is accepted and not used.
    virtual plat::HRESULT GetCameraCropRect(int* left, int* top, int* right, int* bottom) {
        *left = *top = *right = *bottom = 0;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetCameraCropRect(int, int, int, int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT GetCameraCursor(int* kind, int size[2], int offset[2], int) {
        *kind = size[0] = size[1] = offset[0] = offset[1] = 0;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetCameraCursor(int, const int[2], const int[2]) { return plat::E_NOTIMPL; }
    // The auxiliary camera rectangle (same units), kept beside the crop band.
    virtual plat::HRESULT SetAuxCameraRect(int, int, int, int) { return plat::E_NOTIMPL; }
    // Stores the JPEG file with its geometry under the name (replacing an image of that name),
    // linked to the newest result of that display name; the file itself is left where it is. The
    // third value is accepted and not used.
    virtual plat::HRESULT StoreCameraImage(const char16_t* /*name*/, const char16_t* /*file*/, int, int /*cursorKind*/,
                                           int /*sizeX*/, int /*sizeY*/, int /*offsetX*/, int /*offsetY*/,
                                           int /*left*/, int /*top*/, int /*right*/, int /*bottom*/, int /*flags*/) {
        return plat::E_NOTIMPL;
    }
    // Writes the image stored under the name as a JPEG file and gives its geometry; S_FALSE when
    // no image has that name.
    virtual plat::HRESULT ExportResultImage(const char16_t*, const char16_t*, CameraImageGeometry*) {
        return plat::E_NOTIMPL;
    }
    // True when a camera image is stored with the newest result of that display name.
    virtual bool HasResultImage(const char16_t*) { return false; }
    // The days with stored spectra, oldest first; the spectra of the results stored between the two
    // instants (both included), oldest first. The second argument of ListSpectrumDays is not used.
    virtual bool ListSpectrumDays(std::vector<StoredSpectrumDay>& out, int) {
        out.clear();
        return false;
    }
    virtual bool ListSpectraOfDay(std::vector<StoredSpectrumEntry>& out, const plat::SYSTEMTIME&, const plat::SYSTEMTIME&) {
        out.clear();
        return false;
    }

    // The export engine: the template set (add-referenced; one per system), a job run (writes the
    // job's file from the stored results or spectra of its day, appending when asked) and a
    // deletion (the day's results with their rows, spectra, images and group memberships, in one
    // transaction). Each answers a negative result when nothing (or not all) was done.
    virtual plat::HRESULT GetExportTemplateSet(QelExportTemplateSet** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT RunExport(QelExporter*) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT DeleteResults(QelExporter*) { return plat::E_NOTIMPL; }

    // Whether the beam (1-based) of the mode is switched on; false for an unknown mode or beam.
    virtual bool IsBeamEnabled(int modeId, int beam) {
        (void)modeId, (void)beam;
        return false;
    }

    // The record of a wheel position (1 to 7); false when the position has none.
    virtual bool GetPositionRecord(int /*position*/, QelPositionRecord* /*out*/) { return false; }

    // The trend templates and the trend result filters (one set of each per system), add-referenced.
    virtual plat::HRESULT GetTrendTemplates(QelTrendTemplateSet** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT GetTrendFilterTemplates(QelTrendFilterSet** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    // Switches a beam (1-based) of a mode on or off in the mode file; runs skip a beam that is off.
    // E_INVALIDARG for an unknown mode or beam.
    virtual plat::HRESULT EnableBeam(int, int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT DisableBeam(int, int) { return plat::E_NOTIMPL; }
    // Offers a mode to the operator again, or withdraws it (mode value 32).
    virtual plat::HRESULT ActivateMode(int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT DeactivateMode(int) { return plat::E_NOTIMPL; }
    // A beam's exposure: parameter 0 tube voltage (kV), 1 tube current (uA), 2 filter number, 3
    // background. 0 for an unknown mode, beam or parameter; the set fails then.
    virtual double GetBeamParameter(int, int, int) { return 0.0; }
    virtual plat::HRESULT SetBeamParameter(int, int, int, float) { return plat::E_NOTIMPL; }
    // The factory's hardware settings. Instrument parameters 0 to 9 (peak 1 and 2 bins,
    // resolution, target count rate, the tube settings of mode 1 under 4 to 7, the check's time in
    // ms, the pause in hours) and DPP parameters 0 to 11: texts as stored, written as floats.
    virtual plat::HRESULT GetInstrumentParameterText(std::u16string& out, int) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetInstrumentParameter(int, float) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT GetDppParameterText(std::u16string& out, int) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetDppParameter(int, float) { return plat::E_NOTIMPL; }
    virtual float GetEnergySlope() { return 0.0f; }
    virtual plat::HRESULT SetEnergySlope(float) { return plat::E_NOTIMPL; }
    // The detector the settings were made for: A of 0 switches the comparison off, -1 none recorded.
    virtual int GetStoredDetectorIdA() { return 0; }
    virtual int GetStoredDetectorIdB() { return 0; }
    // True when the results database holds default settings for that detector and they were applied.
    virtual bool ApplyDetectorDefaults(int, int, bool) { return false; }
    // SQL on database 0, the results database (QueryDatabase's 1).
    virtual bool QueryTable(int, const char16_t*, QelRecordSet** out) {
        if (out) *out = nullptr;
        return false;
    }
    // Sets the named columns of the rows meeting the condition (SQL as given by the caller); every
    // value is bound, and a name that is not a column of the table refuses the whole update.
    virtual plat::HRESULT UpdateTable(int, const char16_t*, const char16_t*, QelNamedValueSet*) { return plat::E_NOTIMPL; }
    // Index 0: the count-correction debug switch (0.0 off, 1.0 on).
    virtual plat::HRESULT SetDebugValue(int, double) { return plat::E_NOTIMPL; }
    // The acoustic X-ray signals 1 to 3: written "1" or "0", read "True" or "False".
    virtual plat::HRESULT GetAcousticSignal(int, std::u16string& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetAcousticSignal(int, const char16_t*) { return plat::E_NOTIMPL; }
    // The tube's exposure counter, add-referenced.
    virtual plat::HRESULT GetExposureCounter(QelExposureCounter** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT StorePdbSettings(const PdbSettingsBlock&) { return plat::E_NOTIMPL; }
    // The factory calibration choices of a mode, kept per mode key: the procedure name of a kind
    // (2 pure, 3 factor set; empty for none) and the regions table of a beam (from 1).
    virtual std::u16string GetCalibrationProcedureName(int modeId, const std::u16string& key, int kind) {
        (void)modeId, (void)key, (void)kind;
        return {};
    }
    virtual plat::HRESULT SetCalibrationProcedureName(int modeId, const std::u16string& key, const std::u16string& name,
                                                      int kind) {
        (void)modeId, (void)key, (void)name, (void)kind;
        return plat::E_NOTIMPL;
    }
    virtual std::u16string GetSelectedRegionsTable(int modeId, const std::u16string& key, int beam) {
        (void)modeId, (void)key, (void)beam;
        return {};
    }
    virtual plat::HRESULT SetSelectedRegionsTable(int modeId, const std::u16string& key, const std::u16string& table,
                                                  int beam) {
        (void)modeId, (void)key, (void)table, (void)beam;
        return plat::E_NOTIMPL;
    }
    // Whether a passed calibration check is younger than instrument parameter 9's hours.
    virtual bool IsStandardized() { return false; }
    // A test measured at that local time showed the energy scale off where a check is asked for:
    // the passed check no longer stands when it passed before the test (S_OK); one passed since
    // stays (S_FALSE).
    virtual plat::HRESULT WithdrawStandardization(const plat::SYSTEMTIME& measuredAt) {
        (void)measuredAt;
        return plat::E_NOTIMPL;
    }
    // The calibration a mode uses: its method text and the empirical model (empty for none); the
    // kind is the caller's (3, an empirical calibration). Kept in the mode, so the mode's
    // GetCalibrationMethod and the engine's calculation module see it.
    virtual plat::HRESULT SetModeCalibration(int modeId, const std::u16string& method, const std::u16string& model,
                                             int kind) {
        (void)modeId, (void)method, (void)model, (void)kind;
        return plat::E_NOTIMPL;
    }

    // Fingerprint libraries and their fingerprints (names are unique ignoring letter case; a
    // fingerprint's name within its library). False when refused or not stored.
    // The libraries in order, each with its selected flag as "1" or "0".
    virtual bool GetFingerprintLibraryList(std::vector<std::u16string>& names, std::vector<std::u16string>& flags) {
        names.clear();
        flags.clear();
        return false;
    }
    // Sets a library's selected flag, making the library when it does not exist; index: its number.
    virtual bool SetFingerprintLibrarySelected(const std::u16string&, bool, int& index) {
        index = -1;
        return false;
    }
    virtual bool RenameFingerprintLibrary(const std::u16string&, const std::u16string&) { return false; }
    // Deletes the library with its fingerprints.
    virtual bool DeleteFingerprintLibrary(const std::u16string&) { return false; }
    // By params.libraryName; the record keeps what it was given when the library is unknown.
    virtual bool GetFingerprintLibraryParams(FingerprintLibraryParams&) { return false; }
    virtual bool SetFingerprintLibraryParams(const FingerprintLibraryParams&) { return false; }
    // The fingerprints of the named libraries, library by library in the order stored.
    virtual bool GetFingerprintRecords(const std::vector<std::u16string>&, std::vector<CFingerprint>& out) {
        out.clear();
        return false;
    }
    // Adds a fingerprint to the library (made when missing); a name already there is refused.
    virtual bool AddFingerprint(const CFingerprint&, const std::u16string&) { return false; }
    virtual bool RenameFingerprint(const std::u16string&, const std::u16string&, const std::u16string&) { return false; }
    virtual bool DeleteFingerprint(const std::u16string&, const std::u16string&) { return false; }
    // (element, percent) of the fingerprint's composition; the percent is not kept (0).
    virtual bool GetFingerprintComposition(const std::u16string&, std::vector<std::pair<std::u16string, double>>& out) {
        out.clear();
        return false;
    }
    virtual bool SetFingerprintElements(const std::vector<std::u16string>&, const std::u16string&) { return false; }
    virtual bool GetSpecialElements(const std::u16string&, const std::u16string&, std::vector<std::u16string>& out) {
        out.clear();
        return false;
    }
    virtual bool SetSpecialElements(const std::vector<std::u16string>&, const std::u16string&, const std::u16string&) {
        return false;
    }

protected:
    ~QelSystem() = default;
};
