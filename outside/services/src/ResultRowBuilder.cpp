// Row items of an element table and the pass/fail limits they are judged by.
#include "ResultRowBuilder.h"
#include "AnalysisResultObject.h"
#include "interfaces/QelPtr.h"
#include "ResultRowList.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelMode.h"
#include "platform/Text.h"
#include <new>
#include <vector>

namespace {
struct RohsLimit {
    const char16_t* symbol;
    double ppm;
};
// Levels are in ppm and serve only when the mode has no value of its own. Cd's level is a tenth of
// the others.
constexpr RohsLimit kRohsLimits[] = {
    {u"Pb", 1000.0}, {u"Hg", 1000.0}, {u"Cd", 100.0}, {u"Cr", 1000.0}, {u"Br", 1000.0},
};

bool IsRohsMode(int modeId) {
    return modeId == kModeRohs || modeId == kModeRohsPlastic || modeId == kModeRohsElectronics;
}
} // namespace

// Looks the limit up in order: the mode's own value first, in any mode, then the table in the RoHS
// modes. No limit is returned for an empty symbol or an element neither source knows.
std::optional<double> ResultRowBuilder::PassFailLimit(QelMode* mode, int modeId, const std::u16string& symbol) {
    if (symbol.empty()) return std::nullopt;
    if (mode) {
        plat::Variant value;
        value.vt = plat::VT_R8;
        const std::u16string name = u"PassFailLimit" + symbol;
        // Only a value that comes back as a double counts. A successful call that returns another
        // type still falls through to the table.
        if (plat::Succeeded(mode->GetValue(name.c_str(), &value)) && value.vt == plat::VT_R8)
            return value.dblVal;
    }
    if (!IsRohsMode(modeId)) return std::nullopt;
    for (const RohsLimit& limit : kRohsLimits) {
        if (!plat::EqualsNoCase(symbol, limit.symbol)) continue;
        // Unit index 0 is percent, so 1000 ppm becomes 0.1 and 100 ppm becomes 0.01. Without a
        // mode the limit stays in ppm.
        const bool percent = mode && mode->GetUnitIndex() == 0;
        return percent ? limit.ppm / 10000.0 : limit.ppm;
    }
    return std::nullopt;
}

plat::HRESULT ResultRowBuilder::BuildRows(QelElementList* list, QelAnalysisResult* result, GradeResult* const*,
                                          QelResultRowList** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!list) return plat::E_POINTER;

    int modeId = -1;
    QelPtr<QelMode> mode;
    if (result) {
        modeId = result->GetModeId();
        // The id read above survives a failed GetMode, so a RoHS result still gets the table
        // limits, in ppm.
        if (plat::Failed(result->GetMode(mode.Out()))) mode.Reset();
    }

    // A screened result's rows carry the verdicts its screening gave them.
    auto* screening = dynamic_cast<AnalysisResultObject*>(result);
    const int count = list->GetRowCount();
    const ElementResultRow* rows = list->GetRows();
    std::vector<QelPtr<ResultRowItem>> items;
    // A list without rows still yields a row list, an empty one, and S_OK.
    if (rows && count > 0) {
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ElementResultRow& row = rows[i];
            std::u16string key = ResultRowItem::SymbolOf(row);
            if (key.empty()) key = ResultRowItem::NameOf(row);
            // -1 means no verdict. 0 is a real verdict (passed), hence the test for >= 0 below.
            const int screened = screening ? screening->ElementVerdict(row.atomicNumber) : -1;
            // The type of the third argument picks the constructor: an int is a verdict, an
            // optional double a limit. Changing either type could silently turn one into the
            // other.
            auto* item = screened >= 0 ? new (std::nothrow) ResultRowItem(row, list->GetDetectionLimit(i), screened)
                                       : new (std::nothrow) ResultRowItem(row, list->GetDetectionLimit(i),
                                                                          PassFailLimit(mode.Get(), modeId, key));
            if (!item) return plat::E_OUTOFMEMORY;
            items.push_back(QelPtr<ResultRowItem>::Adopt(item));
        }
    }
    auto* rowList = new (std::nothrow) ResultRowList(std::move(items));
    if (!rowList) return plat::E_OUTOFMEMORY;
    *out = rowList;
    return plat::S_OK;
}
