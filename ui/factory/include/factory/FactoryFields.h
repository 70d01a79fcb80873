// What the factory's hardware pages share: numbers read from their fields (the pages' one reader;
// a text that is no number reads as 0) and touch buttons with control ids.
#pragma once
#include "pages/PageText.h"
#include <QString>
#include <optional>
#include <string>
#include <vector>

class CK73Button;
class QHBoxLayout;
class QLineEdit;
class QWidget;
struct PageContext;

namespace factory {

double FieldNumber(const QString& text);
// A whole number; a decimal text is cut to its whole part, beyond the int range it is refused.
bool FieldInteger(const QString& text, long long& value);
CK73Button* MakeButton(QWidget* parent, int id, const QString& text);
// The row below a page: an optional button on the left, Back and the save button on the right.
QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left = nullptr);

// A number field a page checks before it writes anything.
struct CheckedField {
    QLineEdit* edit = nullptr;
    NumberRule rule;
};
// The value of each field, in order; at the first field its rule refuses, that field gets the
// focus and the toolkit's message is shown over the page, and there are none.
std::optional<std::vector<double>> CheckFields(const std::vector<CheckedField>& fields, QWidget& page,
                                               const PageContext& context);
// Shows a refusal over the page and puts the focus on the field.
void Refuse(QWidget& page, QLineEdit* field, const std::u16string& text, const PageContext& context);

} // namespace factory
