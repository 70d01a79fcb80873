// What the factory's hardware pages share: the system's instrument and DPP parameters as bound
// values, and touch buttons with control ids.
#pragma once
#include "pages/SettingRef.h"
#include <QString>

class CK73Button;
class QHBoxLayout;
class QWidget;
struct PageContext;

namespace factory {

// An instrument or DPP parameter as a bound value: read as the system's text, written as a real.
SettingRef InstrumentParameter(const PageContext& context, int parameter);
SettingRef DppParameter(const PageContext& context, int parameter);

CK73Button* MakeButton(QWidget* parent, int id, const QString& text);
// The row below a page: an optional button on the left, Back and the save button on the right.
QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left = nullptr);

} // namespace factory
