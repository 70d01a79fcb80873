// The factory pages' field helpers.
#include "factory/FactoryFields.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace factory {

double FieldNumber(const QString& text) {
    double value = 0.0;
    return plat::ParseDouble(plat::Trim(text.toStdU16String()), value) ? value : 0.0;
}

bool FieldInteger(const QString& text, long long& value) {
    const std::u16string trimmed = plat::Trim(text.toStdU16String());
    if (plat::ParseInt(trimmed, value)) return true;
    double real = 0.0;
    if (!plat::ParseDouble(trimmed, real)) {
        value = 0;
        return true;
    }
    if (!std::isfinite(real) || std::fabs(real) > 9.0e15) return false;
    value = static_cast<long long>(std::trunc(real));
    return true;
}

QLineEdit* AddField(QWidget* parent, QFormLayout* form, int id, const QString& label, const std::u16string& prompt) {
    QLineEdit* field = CreateEditField(parent, prompt);
    plat::gui::SetControlId(field, id);
    form->addRow(new QLabel(label, parent), field);
    return field;
}

CK73Button* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new CK73Button(parent);
    plat::gui::SetControlId(button, id);
    button->setText(text);
    button->setMinimumHeight(40);
    return button;
}

QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left) {
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(save);
    return row;
}

} // namespace factory
