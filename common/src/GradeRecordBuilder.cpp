// Rows of the record editors into element slots and main elements.
#include "common/GradeRecordBuilder.h"
#include "common/Elements.h"
#include "platform/Text.h"

#include <cmath>

namespace {

bool IsBalance(const std::u16string& text) { return plat::EqualsNoCase(plat::Trim(text), u"bal"); }

}  // namespace

// An empty cell counts as zero and succeeds. Otherwise the whole text must be a finite number no
// larger than 1e30 in size, which keeps the cast within a float's range; on false the value is
// left as it was.
bool CGradeRecordBuilder::ReadValue(const std::u16string& text, float& value) {
    const std::u16string trimmed = plat::Trim(text);
    if (trimmed.empty()) {
        value = 0.0f;
        return true;
    }
    double number = 0.0;
    if (!plat::ParseDouble(trimmed, number) || !std::isfinite(number) || std::fabs(number) > 1e30) return false;
    value = static_cast<float>(number);
    return true;
}

std::u16string CGradeRecordBuilder::FormatValue(float value) {
    // Negative values are shown as 0, and %g keeps six significant digits, so the text can be less
    // exact than the stored value.
    return plat::Format(u"%g", value < 0.0f ? 0.0 : static_cast<double>(value));
}

// Works in local arrays first and touches the record only after every row has passed, so an error
// leaves the record as it was. Slots are indexed by atomic number.
CGradeRecordBuilder::Outcome CGradeRecordBuilder::BuildSlots(CDataFile& record, const std::vector<Row>& rows,
                                                             const Options& options) {
    const int slots = CDataFile::kElementSlots;
    std::vector<float> oldFirst(slots), oldSecond(slots);
    for (int i = 0; i < slots; ++i) {
        oldFirst[static_cast<std::size_t>(i)] = record.GetFirstValue(i);
        oldSecond[static_cast<std::size_t>(i)] = record.GetSecondValue(i);
    }
    std::vector<float> first(slots, 0.0f), second(slots, 0.0f);
    std::vector<std::u16string> units(slots);
    std::vector<bool> unitSet(slots, false);

    // Kept apart so that the kind of error decides and not the row: any duplicate is reported
    // before any invalid entry, and that before a wrong order. Within a kind the first row wins.
    Outcome duplicate, invalid, order;
    auto note = [](Outcome& o, Error e, int row) {
        if (o.error == Error::None) o = {e, row};
    };
    std::vector<std::u16string> seen;
    int balance = 0;
    double sumMin = 0.0, sumMax = 0.0;
    for (std::size_t p = 0; p < rows.size(); ++p) {
        const Row& row = rows[p];
        const int index = static_cast<int>(p);
        const std::u16string element = plat::Trim(row.element);
        if (element.empty()) continue;
        bool repeated = false;
        for (const std::u16string& e : seen) repeated = repeated || plat::EqualsNoCase(e, element);
        if (repeated) note(duplicate, Error::Duplicate, index);
        seen.push_back(element);
        // Light elements are allowed and get their own number, not that of aluminium. The check
        // below keeps the number within the slot arrays.
        const int z = ElementNumberFromSymbol(element, true, true);
        if (z < 1 || z >= slots) {
            note(invalid, Error::UnknownElement, index);
            continue;
        }
        const auto slot = static_cast<std::size_t>(z);
        // A balance element takes its values from the other rows, so it is only remembered here
        // and filled in after the loop. If several rows say so, the last one counts.
        if (IsBalance(row.first)) {
            balance = z;
            continue;
        }
        // A value left as shown keeps the record's; any other is read from its text.
        auto take = [&](const std::u16string& text, bool kept, const std::vector<float>& old, float& out) {
            // Reading unchanged text back could lose digits that FormatValue did not show.
            if (kept) out = old[slot];
            else if (!ReadValue(text, out)) {
                note(invalid, Error::NotANumber, index);
                return false;
            }
            return true;
        };
        float v = 0.0f;
        if (!take(row.first, row.firstKept, oldFirst, v)) continue;
        // In a composition, an element entered as zero is stored as kZeroConcentration, which sets
        // it apart from slots without a row; those get plain 0.
        if (options.composition && std::fabs(v) < 1e-6f) v = kZeroConcentration;
        first[slot] = v;
        if (options.withUnits) {
            units[slot] = row.unit;
            unitSet[slot] = true;
        }
        // The balance may stand in the second column too. The first value is already stored, but
        // it has not been added to sumMin, so the element does not reduce its own share.
        if (IsBalance(row.second)) {
            balance = z;
            continue;
        }
        float w = 0.0f;
        if (!take(row.second, row.secondKept, oldSecond, w)) continue;
        sumMin += v;
        second[slot] = w;
        sumMax += w;
        // Only outside a composition are the two values a lower and an upper limit.
        if (!options.composition && v > w) note(order, Error::MinimumAboveMaximum, index);
    }
    if (duplicate.error != Error::None) return duplicate;
    if (invalid.error != Error::None) return invalid;
    if (order.error != Error::None) return order;

    // The rest up to 100 is widened to steps of 5. With sums of 62 and 78 the lower limit is
    // trunc(22 / 5) * 5 = 20 and the upper (trunc(38 / 5) + 1) * 5 = 40. If either sum is above
    // 100, nothing is filled in.
    if (balance != 0 && sumMin <= 100.0 && sumMax <= 100.0) {
        const auto slot = static_cast<std::size_t>(balance);
        first[slot] = static_cast<float>(std::trunc((100.0 - sumMax) / 5.0) * 5.0);
        second[slot] = static_cast<float>((std::trunc((100.0 - sumMin) / 5.0) + 1.0) * 5.0);
    }
    record.ResizeElementSlots();
    // Every slot is written, so elements that are no longer in the rows fall back to zero. Units
    // of slots without a new one stay unless clearUnits is set.
    for (int i = 0; i < slots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        record.SetFirstValue(i, first[slot]);
        record.SetSecondValue(i, second[slot]);
        if (unitSet[slot]) record.SetUnit(i, units[slot]);
        else if (options.clearUnits) record.SetUnit(i, std::u16string());
    }
    return {};
}

// Picks the element with the largest second value, then the largest of those below it but above
// three quarters of it: with 40 on top, 35 qualifies and 30 does not. Without such an element the
// first name is given twice; without any positive value both are empty.
std::pair<std::u16string, std::u16string> CGradeRecordBuilder::MajorElements(const CDataFile& record) {
    int top = -1;
    for (int i = 0; i < record.GetSlotCount(); ++i)
        if (record.GetSecondValue(i) > 0.0f && (top < 0 || record.GetSecondValue(i) > record.GetSecondValue(top)))
            top = i;
    if (top < 0) return {};
    const float largest = record.GetSecondValue(top);
    int next = -1;
    for (int i = 0; i < record.GetSlotCount(); ++i) {
        const float b = record.GetSecondValue(i);
        if (b < largest && b > 0.75f * largest && (next < 0 || b > record.GetSecondValue(next))) next = i;
    }
    const std::u16string firstName = ElementSymbol(top, true, false);
    return {firstName, next < 0 ? firstName : ElementSymbol(next, true, false)};
}

void CGradeRecordBuilder::SetMajorElements(CDataFile& record, bool keep) {
    const auto [firstName, secondName] = MajorElements(record);
    if (!keep) {
        record.SetMainElement(0, firstName);
        record.SetMainElement(1, secondName);
        return;
    }
    const std::u16string names[2] = {firstName, secondName};
    // Advances only when a name is used, so if just the second entry is empty it receives the
    // first name.
    int next = 0;
    for (int which = 0; which < 2; ++which)
        if (record.GetMainElement(which).empty()) record.SetMainElement(which, names[next++]);
}

bool CGradeRecordBuilder::Write(CDataFile& record, int fileType) {
    record.SetFileType(fileType);
    // Cleared first so that an old error is not taken for a failure of this write. The result is
    // read after Close, so that trouble in any step counts.
    record.SetError(0);
    record.OpenWrite();
    record.SetTimeStampNow();
    record.Save();
    record.Close();
    return !record.HasError();
}
