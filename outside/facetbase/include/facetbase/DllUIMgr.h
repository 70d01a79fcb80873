// The UI library's manager of stored-test re-runs: one test's calculation run again from its
// stored spectra, and the regression dialog over a day's tests.
#pragma once
#include "platform/Types.h"
#include <fstream>
#include <string>
#include <string_view>

class CRegressionConfig;
class QelModeManager;
class QelSystem;
class QWidget;

class QUELVA_EXPORT CDllUIMgr {
public:
    // The services it works through (not held: they outlive the manager); the dialog's parent.
    explicit CDllUIMgr(QelSystem* system, QelModeManager* modes = nullptr, QWidget* parent = nullptr);
    ~CDllUIMgr();
    CDllUIMgr(const CDllUIMgr&) = delete;
    CDllUIMgr& operator=(const CDllUIMgr&) = delete;

    // Lets the user choose a day with stored tests and re-runs each of them, logging the stored
    // and the new numbers into the re-run folder; the day's results are compared, not stored
    // again. True when the day was chosen and at least one test was re-run.
    bool ShowRegressionDlg();
    // What the last series re-ran and where its log is (none: no day was chosen).
    int SeriesCount() const { return seriesCount_; }
    const std::u16string& SeriesLog() const { return seriesLog_; }
    // Loads the stored test of that display name, computes its concentrations again from its
    // stored spectra with its mode's calibration and stores them as a new result (unless the
    // configuration says not to); name takes the new result's display name. Writes to the log
    // given, else to the configuration's, when open. False, nothing stored, when the test, its
    // spectra or its mode's calibration are missing.
    bool ReProcessOneTest(CRegressionConfig* config, const std::wstring& testName, std::wstring& name,
                          std::wofstream* log);

private:
    QelSystem* system_;
    QelModeManager* modes_;
    QWidget* parent_;
    int seriesCount_ = -1;
    std::u16string seriesLog_;
};

// Texts between the system's UTF-16 and the library's wide characters.
QUELVA_EXPORT std::wstring ToWide(std::u16string_view text);
QUELVA_EXPORT std::u16string FromWide(std::wstring_view text);
