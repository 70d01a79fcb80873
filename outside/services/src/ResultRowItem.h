// One row of a result's element table as the results views read it: a copy of the element row
// with its detection limit and the pass/fail limit the mode set for that element.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelResultRowBuilder.h"
#include <optional>

inline constexpr const char16_t* kQelResultRowItemId = u"{2D7B4E91-6A3C-4F85-B1E2-9C40D8A7F316}";

class ResultRowItem final : public ServiceObject<QelResultRowItem> {
public:
    ResultRowItem(const ElementResultRow& row, double detectionLimit, std::optional<double> passFailLimit)
        : ServiceObject(kQelResultRowItemId), row_(row), detectionLimit_(detectionLimit),
          passFailLimit_(passFailLimit) {}
    // A row the result's screening judged: its verdict stands over any pass/fail limit.
    ResultRowItem(const ElementResultRow& row, double detectionLimit, int screenedStatus)
        : ServiceObject(kQelResultRowItemId), row_(row), detectionLimit_(detectionLimit),
          screenedStatus_(screenedStatus) {}

    plat::HRESULT FillRecord(int reserved, ResultRowRecord* record) override;
    int GetStatus() override;

    // The row's name, or its symbol when the name is empty (both read within their fields).
    static std::u16string NameOf(const ElementResultRow& row);
    static std::u16string SymbolOf(const ElementResultRow& row);

private:
    const ElementResultRow row_;
    const double detectionLimit_;
    const std::optional<double> passFailLimit_;
    const std::optional<int> screenedStatus_;
};
