// The data page's re-runs through the UI library.
#include "results/Reprocessing.h"
#include "calc/RegressionConfig.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "facetbase/DllUIMgr.h"
#include "pages/PageContext.h"
#include "platform/Text.h"
#include <algorithm>

namespace {

// Names longer than this are cut (the log name's buffer).
constexpr std::size_t kMaxLogNameChars = 200;

// A character that must not reach a file name: separators, a drive colon, controls.
bool Unsafe(char16_t c) { return c == u'/' || c == u'#' || c == u'\\' || c == u':' || c < 0x20 || c == 0x7F; }

} // namespace

std::u16string RegressionLogName(const std::u16string& rerunFolder, const std::u16string& displayName) {
    char16_t buffer[kMaxLogNameChars + 1] = {};
    std::size_t length = std::min(displayName.size(), kMaxLogNameChars);
    // A cut never leaves half a surrogate pair.
    if (length > 0 && length < displayName.size() && displayName[length - 1] >= 0xD800 && displayName[length - 1] < 0xDC00)
        --length;
    displayName.copy(buffer, length);
    for (std::size_t i = 0; i < length; ++i) {
        // No step out of the folder: every run of two or more dots loses its dots.
        const bool dotRun = displayName[i] == u'.' && ((i + 1 < length && displayName[i + 1] == u'.') ||
                                                       (i > 0 && displayName[i - 1] == u'.'));
        if (Unsafe(buffer[i]) || dotRun) buffer[i] = u'_';
    }
    return rerunFolder + u"\\" + std::u16string(buffer, length) + u".txt";
}

bool RecalculateStoredTest(const PageContext& context, std::u16string& displayName) {
    CRegressionConfig config(GetReRunDirectory(), 95, 0, true);
    config.OpenLog(RegressionLogName(config.m_strFolder, displayName));
    bool done = false;
    {
        CDllUIMgr manager(context.system, context.modeManager);
        const std::wstring testName = ToWide(displayName);
        std::wstring name = testName;
        done = manager.ReProcessOneTest(&config, testName, name, nullptr);
        displayName = FromWide(name);
    }
    config.CloseLog();
    return done;
}

std::u16string ShowRegressionSeries(const PageContext& context, QWidget* parent) {
    CDllUIMgr manager(context.system, context.modeManager, parent);
    manager.ShowRegressionDlg();
    if (manager.SeriesCount() < 0) return {};
    return plat::Format(context.String(kSeriesDoneText).c_str(), manager.SeriesCount(),
                        common::PlatformPathText(manager.SeriesLog()).c_str());
}

int NewestRecordNamed(const PageContext& context, const std::u16string& displayName) {
    QelPtr<QelRecordSet> rows;
    if (!context.system || displayName.empty() ||
        !context.system->QueryDatabaseWithParameters(
            1, u"SELECT ID FROM AnalysisResults WHERE DisplayName = ?1 ORDER BY ID DESC LIMIT 1", {displayName},
            rows.Out()) ||
        !rows || rows->GetRowCount() < 1)
        return -1;
    plat::Variant id;
    std::int32_t value = -1;
    if (plat::Failed(rows->GetCell(0, u"ID", &id)) || !id.ToInt(value)) return -1;
    return value;
}
