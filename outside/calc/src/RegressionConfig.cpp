// The re-run configuration and its log.
#include "calc/RegressionConfig.h"
#include "platform/Files.h"
#include <locale>
#include <stdexcept>

namespace {

// Display names hold Cyrillic sample names: the log is UTF-8 where the system has that locale.
std::locale Utf8Locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        try {
            return std::locale(name);
        } catch (const std::runtime_error&) {
        }
    }
    return std::locale::classic();
}

} // namespace

CRegressionConfig::CRegressionConfig(std::u16string folder, int confidence, int firstTest, bool storeResults)
    : m_nConfidence(confidence), m_nFirstTest(firstTest), m_bStoreResults(storeResults), m_strFolder(std::move(folder)) {}

CRegressionConfig::~CRegressionConfig() { CloseLog(); }

void CRegressionConfig::OpenLog(const std::u16string& path) {
    if (m_pLog) return;
    m_pLog = new std::wofstream();
    m_pLog->imbue(Utf8Locale());
    if (!path.empty()) m_pLog->open(plat::NativePath(path), std::ios::out | std::ios::trunc);
}

void CRegressionConfig::CloseLog() {
    if (!m_pLog) return;
    if (m_pLog->is_open()) m_pLog->close();
    delete m_pLog;
    m_pLog = nullptr;
}
