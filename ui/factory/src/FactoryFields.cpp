// The factory pages' field helpers.
#include "factory/FactoryFields.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "platform/gui/MessageBox.h"
#include <QLineEdit>
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QHBoxLayout>
#include <cmath>

namespace factory {

double FieldNumber(const QString& text) { return ReadNumber(text).value_or(0.0); }

bool FieldInteger(const QString& text, long long& value) {
    const std::optional<double> number = ReadNumber(text);
    value = 0;
    if (!number) return true;
    if (std::fabs(*number) > 9.0e15) return false;
    value = static_cast<long long>(std::trunc(*number));
    return true;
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

std::optional<std::vector<double>> CheckFields(const std::vector<CheckedField>& fields, QWidget& page,
                                               const PageContext& context) {
    std::vector<double> values;
    for (const CheckedField& field : fields) {
        const NumberField read = ReadField(field.edit ? field.edit->text() : QString(), field.rule, context);
        if (!read.value) {
            Refuse(page, field.edit, read.error, context);
            return std::nullopt;
        }
        values.push_back(*read.value);
    }
    return values;
}

void Refuse(QWidget& page, QLineEdit* field, const std::u16string& text, const PageContext& context) {
    context.Ask(&page, text, {}, plat::gui::MB_ICONWARNING);
    if (field) {
        field->setFocus();
        field->selectAll();
    }
}

} // namespace factory
