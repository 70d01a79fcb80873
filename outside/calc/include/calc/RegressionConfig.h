// What one re-run of stored tests is told: where its files go, how it reports, and the log it
// writes into while it runs.
#pragma once
#include "platform/Types.h"
#include <fstream>
#include <string>

class QUELVA_EXPORT CRegressionConfig {
public:
    // The other fields take their fixed values: third number 1, no log, tag "TAG_", empty second
    // text, second flag true.
    CRegressionConfig(std::u16string folder, int confidence, int firstTest, bool storeResults);
    ~CRegressionConfig();
    CRegressionConfig(const CRegressionConfig&) = delete;
    CRegressionConfig& operator=(const CRegressionConfig&) = delete;

    // Opens a new log on the path unless one is held. A log whose folder is missing stays held
    // but not open: writers check is_open().
    void OpenLog(const std::u16string& path);
    void CloseLog();

    // In the order callers fill them.
    int m_nConfidence;       // percent of the reported errors' confidence (95: the 2-sigma errors)
    int m_nFirstTest;        // the first test of a series to re-run, 0 the first
    bool m_bStoreResults;    // store the re-run results as new results
    int m_nPasses = 1;       // calculation passes per test
    std::wofstream* m_pLog = nullptr;
    std::u16string m_strFolder;
    wchar_t m_szTag[10] = L"TAG_";
    std::u16string m_strSecondText;
    bool m_bSecondFlag = true;
};
