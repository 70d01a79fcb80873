// The factory pages' field helpers.
#include "factory/FactoryFields.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include <QHBoxLayout>

namespace factory {

namespace {

using TextReader = plat::HRESULT (QelSystem::*)(std::u16string&, int);
using NumberWriter = plat::HRESULT (QelSystem::*)(int, float);

// Builds the reader and writer behind one field. Reading takes the system's own text, while
// writing sends a number. The closures keep a pointer to the context, so the context must outlive
// the returned SettingRef.
SettingRef SystemParameter(const PageContext& context, TextReader read, NumberWriter write, int parameter) {
    const PageContext* c = &context;
    return SettingRef::FieldOf(
        [c, read, parameter](plat::Variant& out) {
            std::u16string text;
            // On failure out keeps what it held, and the false result tells the caller that there
            // is no value.
            if (!c->system || FAILED((c->system->*read)(text, parameter))) return false;
            out = plat::Variant::FromString(text);
            return true;
        },
        [c, write, parameter](const plat::Variant& value) {
            double number = 0.0;
            // The three steps run in order and stop at the first failure, so an unreadable value
            // is not sent. The float holds whole numbers exactly up to 16777216, well above the
            // largest limit in Ranges, 120000.
            return c->system && SUCCEEDED(FromVariant(value, number)) &&
                   SUCCEEDED((c->system->*write)(parameter, static_cast<float>(number)));
        });
}

} // namespace

// The getter and setter must belong to the same group of parameters; otherwise the field would
// show one value and store another.
SettingRef InstrumentParameter(const PageContext& context, int parameter) {
    return SystemParameter(context, &QelSystem::GetInstrumentParameterText, &QelSystem::SetInstrumentParameter, parameter);
}

SettingRef DppParameter(const PageContext& context, int parameter) {
    return SystemParameter(context, &QelSystem::GetDppParameterText, &QelSystem::SetDppParameter, parameter);
}

CK73Button* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new CK73Button(parent);
    plat::gui::SetControlId(button, id);
    button->setText(text);
    button->setMinimumHeight(40);
    return button;
}

// The row has no parent yet, so the caller must add it to a layout that takes ownership. The left
// widget comes last in the arguments but first on screen, with the stretch keeping it apart from
// back and save.
QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left) {
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(save);
    return row;
}

} // namespace factory
