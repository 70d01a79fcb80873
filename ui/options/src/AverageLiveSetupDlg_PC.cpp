// The live-averaging setup dialog.
#include "options/AverageLiveSetupDlg_PC.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {
// Digits only, and few enough that every count is a number.
constexpr int kCountDigits = 9;
constexpr int kButtonHeight = 40;
} // namespace

// Builds the controls first, then loads the settings, and then shows them. The order matters:
// ShowRule looks the radios up by id, and both it and the count text use the values that
// LoadSettings brings in.
CAverageLiveSetupDlg_PC::CAverageLiveSetupDlg_PC(const PageContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle(QStringLiteral("Настройка актив.усред."));
    plat::gui::SetControlId(this, kDialogId);
    auto* grid = new QGridLayout(this);
    const std::pair<int, QString> radios[] = {{kManualRadio, QStringLiteral("Ручн.ост-ка")},
                                              {kAutoStopRadio, QStringLiteral("Автостоп")},
                                              {kAutoWarnRadio, QStringLiteral("АвтоПредупр.")}};
    // Counts the grid rows as they are used: the radios take 0 to 2, the count field 3, and the
    // buttons share row 4.
    int row = 0;
    for (const auto& [id, text] : radios) {
        auto* radio = new QRadioButton(text);
        plat::gui::SetControlId(radio, id);
        grid->addWidget(radio, row++, 0, 1, 2);
        connect(radio, &QAbstractButton::clicked, this, &CAverageLiveSetupDlg_PC::OnRuleClicked);
    }
    grid->addWidget(new QLabel(QStringLiteral("Треб. Рез-ты")), row, 0);
    QLineEdit* count = CreateEditField(nullptr, u"Треб. Рез-ты");
    plat::gui::SetControlId(count, kCountEdit);
    // The pattern also accepts an empty field, which OnOk turns into a number.
    count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count));
    count->setMaxLength(kCountDigits);
    grid->addWidget(count, row++, 1);
    const std::pair<int, QString> buttons[] = {{kOk, QStringLiteral("ОК")}, {kCancel, QStringLiteral("Отмена")}};
    int column = 0;
    for (const auto& [id, text] : buttons) {
        auto* button = new CK73Button(this);
        button->setText(text);
        plat::gui::SetControlId(button, id);
        button->setMinimumHeight(kButtonHeight);
        grid->addWidget(button, row, column++);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    connect(plat::gui::FindControl<QAbstractButton>(this, kOk), &QAbstractButton::clicked, this,
            &CAverageLiveSetupDlg_PC::OnOk);
    // Cancel closes without going through SaveSettings, so the stored rule and count stay as they
    // were.
    connect(plat::gui::FindControl<QAbstractButton>(this, kCancel), &QAbstractButton::clicked, this, &QDialog::reject);

    LoadSettings(context_.system);
    ShowRule();
    count->setText(QString::fromStdU16String(plat::Format(u"%d", count_)));
}

void CAverageLiveSetupDlg_PC::ShowRule() {
    // A rule that is neither manual nor warning is shown as auto-stop.
    const int selected = IsManualStop() ? kManualRadio : (IsAutoWarn() ? kAutoWarnRadio : kAutoStopRadio);
    for (int id : {kManualRadio, kAutoStopRadio, kAutoWarnRadio})
        plat::gui::FindControl<QRadioButton>(this, id)->setChecked(id == selected);
}

// Manual stop is the answer when neither automatic radio is checked, so there is a valid rule even
// with no radio set.
int CAverageLiveSetupDlg_PC::ReadRule() const {
    if (plat::gui::FindControl<QRadioButton>(this, kAutoWarnRadio)->isChecked()) return kAutoWarn;
    if (plat::gui::FindControl<QRadioButton>(this, kAutoStopRadio)->isChecked()) return kAutoStop;
    return kManualStop;
}

// Follows a click at once in rule_, but stores nothing. The manual rule needs no count, so the
// field is disabled while its text is kept for a change back.
void CAverageLiveSetupDlg_PC::OnRuleClicked() {
    rule_ = ReadRule();
    plat::gui::FindControl<QWidget>(this, kCountEdit)->setEnabled(!IsManualStop());
}

// Takes the rule and count from the controls, stores both, and then closes the dialog as accepted.
void CAverageLiveSetupDlg_PC::OnOk() {
    rule_ = ReadRule();
    long long count = 0;
    // "25" gives 25. Nine digits reach at most 999999999, which fits an int, so the cast below
    // loses nothing.
    const std::u16string text = plat::gui::FindControl<QLineEdit>(this, kCountEdit)->text().toStdU16String();
    // An empty field is a count of 0.
    count_ = !text.empty() && plat::ParseInt(text, count) ? static_cast<int>(count) : 0;
    SaveSettings(context_.system);
    accept();
}
