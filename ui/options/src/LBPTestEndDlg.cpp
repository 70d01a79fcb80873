// The lead-paint test-end tab.
#include "options/LBPTestEndDlg.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Edits how a lead-paint test ends, its action level and whether the statistical error is shown.
// The constructor builds the controls first and then binds them by control id to system settings.
// The bindings do the rest: EnterPage fills the controls from the settings, and the save button
// leads to the base class's OnSave.
CLBPTestEndDlg::CLBPTestEndDlg(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* group = new QGroupBox(QStringLiteral("Условие заверш. анализа:"));
    plat::gui::SetControlId(group, kEndGroup);
    group->setFont(SetupFont16());
    auto* radios = new QVBoxLayout(group);
    const std::pair<int, QString> ends[] = {{kControl, QStringLiteral("Контроль")},
                                            {kSetTime, QStringLiteral("Заданное время")}};
    for (const auto& [id, text] : ends) {
        auto* radio = new QRadioButton(text);
        plat::gui::SetControlId(radio, id);
        radio->setFont(SetupFont16());
        radios->addWidget(radio);
    }
    // The group was made without a parent; adding it to the body layout gives it one, and with it
    // an owner.
    Body()->addWidget(group);

    auto* level = new QGridLayout;
    auto* label = new QLabel(QStringLiteral("Пороговый уровень"));
    label->setFont(SetupFont16());
    level->addWidget(label, 0, 0);
    QLineEdit* edit = CreateEditField(nullptr, u"Пороговый уровень");
    plat::gui::SetControlId(edit, kActionLevel);
    edit->setFont(SetupFont16());
    level->addWidget(edit, 0, 1);
    auto* unit = new QLabel(QStringLiteral("мг/см2"));
    unit->setFont(SetupFont16());
    level->addWidget(unit, 0, 2);
    // Column 3 is empty and takes the spare width, which keeps the label, field and unit together
    // on the left.
    level->setColumnStretch(3, 1);
    Body()->addLayout(level);

    auto* error = new CK73Button(this);
    error->setText(QStringLiteral("Показать статист. ошибку"));
    plat::gui::SetControlId(error, kShowError);
    error->setFont(SetupFont16());
    error->SetCheckStyle(true);
    error->SetActiveColors(0xA66960, 0xE6D4D2, 0x000000);
    error->SetDisabledColors(0xA66960, 0xD3C1BF, 0xFFFFFF);
    error->SetNormalColors(0xA66960, 0x83453B, 0xFFFFFF);
    error->SetChecked(false);
    // Room for the caption beside the tick.
    error->setMinimumSize(QFontMetrics(SetupFont16()).horizontalAdvance(error->text()) + 60, 40);
    auto* errorRow = new QHBoxLayout;
    errorRow->addWidget(error);
    errorRow->addStretch(1);
    Body()->addLayout(errorRow);

    // Back goes where the settings were opened from.
    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, [this] {
        // Without a container there is nowhere to go back to, and the button does nothing.
        if (m_pContainer) m_pContainer->NavigateBack();
    });
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));

    // A stored 2 is a set time as well, and is saved as 1.
    Bind(Binding::Choice(kEndGroup, SettingRef::System(keys::SystemLeadPaintTestEnd),
                         {{0, kControl}, {1, kSetTime}, {2, kSetTime}})
             .Fallback(kControl));
    // The level is accepted from 0.4 to 2.0 and shown with one decimal, so a stored 1.26 appears
    // as 1.3.
    Bind(Binding::Double(kActionLevel, SettingRef::SystemFloat(keys::SystemLeadPaintActionLevel))
             .Range(0.4, 2.0)
             .Format(u"%2.1f")
             .Named(u"Пороговый уровень"));
    Bind(Binding::Bool(kShowError, SettingRef::System(keys::SystemLeadPaintError)));
}

bool CLBPTestEndDlg::EnterPage() {
    Bindings().Fill();
    return true;
}

// The page is filled again whenever it is shown, so it follows settings changed elsewhere since
// the last time.
void CLBPTestEndDlg::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    EnterPage();
}
