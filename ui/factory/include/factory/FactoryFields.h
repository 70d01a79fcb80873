// What the factory's hardware pages share: numbers read from their fields (the pages' one reader;
// a text that is no number reads as 0) and touch buttons with control ids.
#pragma once
#include <QString>
#include <string>

class CK73Button;
class QHBoxLayout;
class QWidget;

namespace factory {

double FieldNumber(const QString& text);
// A whole number; a decimal text is cut to its whole part, beyond the int range it is refused.
bool FieldInteger(const QString& text, long long& value);
CK73Button* MakeButton(QWidget* parent, int id, const QString& text);
// The row below a page: an optional button on the left, Back and the save button on the right.
QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left = nullptr);

} // namespace factory
