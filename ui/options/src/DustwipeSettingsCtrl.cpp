// The dust-wipe control.
#include "options/DustwipeSettingsCtrl.h"
#include "pages/StringIds.h"
#include "options/OptionPage.h"
#include "pages/EditField.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

} // namespace

// Edits a mode's dust-wipe area and how many wipes are averaged, as a number field and three radio
// buttons. Load reads four properties of the mode into members and shows two of them. Store writes
// what the controls show without touching those members, so Restore can still put back the values
// of the last Load. Refusal gives the message for an area that cannot be read and belongs before
// Store.
tDustwipeSettingsCtrl::tDustwipeSettingsCtrl(QWidget* parent) : tCtlBase<QDialog>(kTemplate, parent) {
    // A QDialog is a window of its own by default; this flag makes it an ordinary child widget
    // that can sit inside a page.
    setWindowFlags(Qt::Widget);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(QStringLiteral("Чистая зона:")), 0, 0);
    areaEdit_ = CreateEditField(nullptr, u"Чистая зона:");
    plat::gui::SetControlId(areaEdit_, kArea);
    layout->addWidget(areaEdit_, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("куб. Фут")), 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Сред. из:")), 1, 0);
    const std::pair<int, QString> radios[] = {
        {kSingle, QStringLiteral("Единич.тест")}, {kFour, QStringLiteral("4 ткста")}, {kEight, QStringLiteral("8 тестов")}};
    int row = 1;
    for (const auto& [id, text] : radios) {
        auto* radio = new QRadioButton(text, this);
        plat::gui::SetControlId(radio, id);
        layout->addWidget(radio, row++, 1, 1, 2);
    }
    layout->setColumnStretch(1, 1);
}

// Any stored count maps to one of three buttons: 0 or 1 to single, 2 to 4 to four, 5 and above to
// eight. A stored 6 therefore shows as eight and is written back as 8 by Store.
int tDustwipeSettingsCtrl::RadioOf(int count) { return count >= 5 ? kEight : count < 2 ? kSingle : kFour; }

int tDustwipeSettingsCtrl::CountOf(int radio) { return radio == kFour ? 4 : radio == kEight ? 8 : 1; }

void tDustwipeSettingsCtrl::Load(QelMode* mode) {
    // With a null mode these defaults are what is shown: area 1 and the single test.
    area_ = 1;
    count_ = 0;
    average_ = 0;
    prompt_ = 0;
    if (mode) {
        GetIntProperty(mode, u"DustwipeArea", area_);
        GetIntProperty(mode, u"AutoRepeatCount", count_);
        GetIntProperty(mode, u"AutoRepeatAverage", average_);
        GetIntProperty(mode, u"AutoRepeatPrompt", prompt_);
    }
    ShowValues(area_, count_);
}

void tDustwipeSettingsCtrl::ShowValues(int area, int count) {
    areaEdit_->setText(QString::number(area));
    plat::gui::FindControl<QRadioButton>(this, RadioOf(count))->setChecked(true);
}

// An empty string means the area reads as a whole number.
std::u16string tDustwipeSettingsCtrl::Refusal() const {
    int area = 0;
    if (ReadWholeNumber(areaEdit_->text(), area)) return {};
    return plat::Format(plat::gui::LoadStringById(strid::NotAnInteger).c_str(), u"Чистая зона");
}

void tDustwipeSettingsCtrl::Write(QelMode* mode, int area, int count, int average, int prompt) {
    if (!mode) return;
    SetIntProperty(mode, u"DustwipeArea", area);
    SetIntProperty(mode, u"AutoRepeatCount", count);
    SetIntProperty(mode, u"AutoRepeatAverage", average);
    SetIntProperty(mode, u"AutoRepeatPrompt", prompt);
}

void tDustwipeSettingsCtrl::Store(QelMode* mode) {
    // Starts from the loaded area, because ReadWholeNumber leaves its output alone when the text
    // is no number.
    int area = area_;
    ReadWholeNumber(areaEdit_->text(), area);
    int radio = kSingle;
    for (int id : {kFour, kEight})
        if (plat::gui::FindControl<QRadioButton>(this, id)->isChecked()) radio = id;
    // A series of wipes is averaged and prompted for.
    const int count = CountOf(radio);
    Write(mode, area, count, count != 1 ? 1 : 0, count != 1 ? 1 : 0);
}

void tDustwipeSettingsCtrl::Restore(QelMode* mode) {
    // What the mode held at the last load, exactly.
    Write(mode, area_, count_, average_, prompt_);
    ShowValues(area_, count_);
}
