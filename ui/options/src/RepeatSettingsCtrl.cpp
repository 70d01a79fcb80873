// The repeat control.
#include "options/RepeatSettingsCtrl.h"
#include "pages/StringIds.h"
#include "options/OptionPage.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// An empty field is a count of 1; otherwise the whole text must be an integer.
bool ReadInt(const QString& text, int& out, bool emptyIsOne) {
    // Blank text counts as empty too. The count field passes true here and the area field false,
    // so an area left empty is not replaced by 1.
    if (emptyIsOne && text.trimmed().isEmpty()) {
        out = 1;
        return true;
    }
    return ReadWholeNumber(text, out);
}

std::u16string NotAnInteger(const char16_t* name) {
    return plat::Format(plat::gui::LoadStringById(strid::NotAnInteger).c_str(), name);
}
} // namespace

RepeatSettingsCtrl::RepeatSettingsCtrl(int templateId, QWidget* parent) : tCtlBase<QDialog>(templateId, parent) {
    // A QDialog is a window of its own by default; this flag makes it an ordinary child that can
    // sit inside a page.
    setWindowFlags(Qt::Widget);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(QStringLiteral("Повтор.тест:")), 0, 0);
    count_ = CreateEditField(nullptr, u"Повтор.тест:");
    plat::gui::SetControlId(count_, kCount);
    layout->addWidget(count_, 0, 1);
    average_ = new CK73Button(this);
    average_->setText(QStringLiteral("Рассчитать среднее"));
    plat::gui::SetControlId(average_, kAverage);
    layout->addWidget(average_, 1, 0, 1, 3);
    prompt_ = new CK73Button(this);
    prompt_->setText(QStringLiteral("Вкл. подсказку"));
    plat::gui::SetControlId(prompt_, kPrompt);
    layout->addWidget(prompt_, 2, 0, 1, 3);
    // The area field exists for this template alone, so the methods below test area_ directly or
    // through UsesArea before they touch it.
    if (templateId == kAreaTemplate) {
        layout->addWidget(new QLabel(QStringLiteral("Площадь:")), 3, 0);
        area_ = CreateEditField(nullptr, u"Площадь:");
        plat::gui::SetControlId(area_, kArea);
        layout->addWidget(area_, 3, 1);
        layout->addWidget(new QLabel(QStringLiteral("см2")), 3, 2);
    }
    layout->setColumnStretch(1, 1);
    connect(count_, &QLineEdit::textChanged, this, &RepeatSettingsCtrl::OnCountChanged);
}

// Besides the font this sets up the check style and unchecks both buttons. Calling it after Load
// would therefore drop the states that Load has shown.
void RepeatSettingsCtrl::SetButtonsFont(const QFont& font) {
    for (CK73Button* button : {average_, prompt_}) {
        button->setFont(font);
        button->SetCheckStyle(true);
        button->SetChecked(false);
        button->SetTextLeftAligned(true);
    }
}

// The area counts when the field exists, a mode is given and that mode's own value is not 0. Load,
// Refusal and Write share this test, so they agree on when the property is used.
bool RepeatSettingsCtrl::UsesArea(QelMode* mode) const {
    return area_ && mode && mode->GetModeValue(keys::ModeRepeatArea) != 0;
}

void RepeatSettingsCtrl::Load(QelMode* mode) {
    mode_ = mode;
    // Starting from fresh defaults keeps values of a previously loaded mode from showing through,
    // for example when mode is null. Restore later writes this same snapshot back.
    loaded_ = Values{};
    if (mode) {
        GetIntProperty(mode, u"AutoRepeatCount", loaded_.count);
        GetIntProperty(mode, u"AutoRepeatAverage", loaded_.average);
        GetIntProperty(mode, u"AutoRepeatPrompt", loaded_.prompt);
        if (UsesArea(mode)) GetIntProperty(mode, u"DustwipeArea", loaded_.area);
    }
    ShowValues(loaded_);
}

// A count below 1 is shown as 1, and a single test shows both buttons off. With count 0 and
// average 1, the field reads "1" and the average button is unchecked.
void RepeatSettingsCtrl::ShowValues(const Values& values) {
    const int count = values.count < 1 ? 1 : values.count;
    count_->setText(QString::number(count));
    average_->SetChecked(count > 1 && values.average != 0);
    prompt_->SetChecked(count > 1 && values.prompt != 0);
    // setText emits textChanged only when the text differs, so the enabled states are brought up
    // to date explicitly for an unchanged count.
    OnCountChanged();
    if (area_) area_->setText(QString::number(values.area));
}

// Text that is no whole number is treated like a single test: both buttons are unchecked and
// disabled. "5" enables them, while an empty field or "1" does not.
void RepeatSettingsCtrl::OnCountChanged() {
    int count = 1;
    const bool series = ReadInt(count_->text(), count, true) && count > 1;
    for (CK73Button* button : {average_, prompt_}) {
        if (!series) button->SetChecked(false);
        button->setEnabled(series);
    }
}

// An empty result means the texts can be stored. The area is judged only if the loaded mode uses
// it.
std::u16string RepeatSettingsCtrl::Refusal() const {
    int value = 0;
    if (!ReadInt(count_->text(), value, true)) return NotAnInteger(u"Повтор.тест");
    if (area_ && mode_ && UsesArea(mode_) && !ReadInt(area_->text(), value, false)) return NotAnInteger(u"Площадь");
    return {};
}

// Sets the properties but calls no Save itself. Store and Restore both end up here, so a new value
// has to be added in this one place for writing.
void RepeatSettingsCtrl::Write(QelMode* mode, const Values& values) {
    if (!mode) return;
    SetIntProperty(mode, u"AutoRepeatCount", values.count);
    SetIntProperty(mode, u"AutoRepeatAverage", values.average);
    SetIntProperty(mode, u"AutoRepeatPrompt", values.prompt);
    if (UsesArea(mode)) SetIntProperty(mode, u"DustwipeArea", values.area);
}

void RepeatSettingsCtrl::Store(QelMode* mode) {
    Values values;
    ReadInt(count_->text(), values.count, true);
    // A typed "-3" is stored as 1, and both buttons are then stored as 0 whatever they show.
    if (values.count < 1) values.count = 1;
    // Buttons of a single test are off and stored so.
    values.average = values.count > 1 && average_->IsChecked() ? 1 : 0;
    values.prompt = values.count > 1 && prompt_->IsChecked() ? 1 : 0;
    if (UsesArea(mode)) ReadInt(area_->text(), values.area, false);
    Write(mode, values);
}

// Puts the loaded numbers back exactly as read: a count of 0 is written as 0 although the field
// shows 1. With a null mode nothing is written, but the controls still return to the loaded
// values.
void RepeatSettingsCtrl::Restore(QelMode* mode) {
    Write(mode, loaded_);
    ShowValues(loaded_);
}
