// Turns a result's element list into the row items of its element table, each with the pass/fail
// limit the result's mode sets for its element.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelResultRowBuilder.h"
#include <optional>
#include <string>

class QelMode;

class ResultRowBuilder final : public ServiceObject<QelResultRowBuilder> {
public:
    ResultRowBuilder() : ServiceObject(kQelResultRowBuilderId) {}

    plat::HRESULT BuildRows(QelElementList* list, QelAnalysisResult* result, GradeResult* const grades[3],
                            QelResultRowList** out) override;

    // The limit of one element: the mode's value "PassFailLimit<symbol>" in the mode's unit, else in
    // the RoHS modes the usual RoHS limit (given in ppm, converted when the mode reports percent).
    static std::optional<double> PassFailLimit(QelMode* mode, int modeId, const std::u16string& symbol);
};
