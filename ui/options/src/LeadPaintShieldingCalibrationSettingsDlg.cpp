// The lead-paint shielding page.
#include "options/LeadPaintShieldingCalibrationSettingsDlg.h"
#include "calc/CalculationModule.h"
#include "pages/EditField.h"
#include "pages/GridCtrl.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SetupContainer.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {
constexpr int kSaveFailedString = 9106;
constexpr int kNotAnIntegerString = 9441;
constexpr int kCellNotANumberString = 9442;
const char16_t* const kColumns[] = {u"La", u"Lb", u"Lg"};
const char16_t* const kInterpolatedLabel = u"Интерполир. Знач.";
} // namespace

CLeadPaintShieldingCalibrationSettingsDlg::CLeadPaintShieldingCalibrationSettingsDlg(const PageContext& context,
                                                                                     QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromStdU16String(kInterpolatedLabel));
    label->setFont(SetupFont16());
    row->addWidget(label);
    QLineEdit* edit = CreateEditField(nullptr, kInterpolatedLabel);
    plat::gui::SetControlId(edit, kInterpolated);
    edit->setFont(SetupFont16());
    row->addWidget(edit);
    row->addStretch(1);
    Body()->addLayout(row);

    grid_ = new CGridCtrl(this);
    plat::gui::SetControlId(grid_, kGrid);
    grid_->SetEditable(true);
    grid_->setDragEnabled(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"));
    grid_->verticalHeader()->setMinimumSectionSize(kCellHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kCellHeight);
    grid_->setMinimumHeight(kCellHeight * 8);
    grid_->SetColumnWidthsByFraction({1.0 / 3, 1.0 / 3, 1.0 / 3});
    Body()->addWidget(grid_, 1);

    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this,
            [this] { Show(kCalibrationPage); });
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));
}

void CLeadPaintShieldingCalibrationSettingsDlg::OnInitialUpdate() {
    if (initialised_) return;
    initialised_ = true;
    // On the analyser a cell is typed on the main dialog's keyboard.
    QelSystemControl* control = GetSystemControlWrapper(true);
    if (control && control->IsEmbeddedPlatform() && Context().mainDialog)
        grid_->SetKeyboardWindow(Context().mainDialog->Window());
}

void CLeadPaintShieldingCalibrationSettingsDlg::showEvent(QShowEvent* event) {
    OnInitialUpdate();
    COptionPage::showEvent(event);
}

void CLeadPaintShieldingCalibrationSettingsDlg::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

bool CLeadPaintShieldingCalibrationSettingsDlg::EnterPage() {
    OnInitialUpdate();
    CCalculationModule* calc = CalculationModule();
    const CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    hasRoutine_ = routine != nullptr;
    shownCells_.clear();
    storedCells_.clear();
    auto* edit = plat::gui::FindControl<QLineEdit>(this, kInterpolated);
    if (!routine) {
        edit->clear();
        grid_->SetGridSize(3, 0);
        shownInterpolated_.clear();
        return true;
    }
    storedInterpolated_ = routine->m_InterpolatedValue;
    shownInterpolated_ = QString::number(storedInterpolated_);
    edit->setText(shownInterpolated_);
    const int points = routine->ShieldingPointCount();
    grid_->SetGridSize(3, points + kEmptyRows);
    grid_->SetColumnWidthsByFraction({1.0 / 3, 1.0 / 3, 1.0 / 3});
    for (int c = 0; c < 3; ++c) grid_->SetColumnTitle(c, QString::fromStdU16String(kColumns[c]));
    for (int r = 0; r < points + kEmptyRows; ++r) {
        QStringList texts;
        std::vector<float> values;
        for (int c = 0; c < 3; ++c) {
            const std::vector<float>& list = c == 0 ? routine->La() : c == 1 ? routine->Lb() : routine->Lg();
            const float value = r < points ? list[static_cast<std::size_t>(r)] : 0.0f;
            const QString text = r < points ? QString::fromStdU16String(plat::Format(u"%.4f", value)) : QString();
            grid_->SetCellText(r, c, text);
            texts << text;
            values.push_back(value);
        }
        shownCells_.push_back(texts);
        storedCells_.push_back(values);
    }
    return true;
}

void CLeadPaintShieldingCalibrationSettingsDlg::OnSave() {
    CCalculationModule* calc = CalculationModule();
    CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    // Without the routine there is nothing to change.
    if (!hasRoutine_ || !routine) {
        Show(kCalibrationPage);
        return;
    }
    grid_->FocusTopLeft();
    // Every field is read before anything changes: the first one that is no number stops the save.
    int interpolated = storedInterpolated_;
    const QString interpolatedText = plat::gui::FindControl<QLineEdit>(this, kInterpolated)->text();
    if (interpolatedText != shownInterpolated_) {
        if (!ReadWholeNumber(interpolatedText, interpolated)) {
            Warn(plat::Format(Context().String(kNotAnIntegerString).c_str(), kInterpolatedLabel));
            return;
        }
    }
    std::vector<float> lists[3];
    for (int r = 0; r < grid_->rowCount(); ++r) {
        if (grid_->CellText(r, 0).trimmed().isEmpty()) break;
        for (int c = 0; c < 3; ++c) {
            const QString text = grid_->CellText(r, c);
            // A cell left as shown keeps all its digits.
            if (r < static_cast<int>(shownCells_.size()) && text == shownCells_[static_cast<std::size_t>(r)][c] &&
                !text.isEmpty()) {
                lists[c].push_back(storedCells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                continue;
            }
            double number = 0.0;
            if (!plat::ParseDouble(text.trimmed().toStdU16String(), number) || !std::isfinite(number)) {
                grid_->setCurrentCell(r, c);
                Warn(plat::Format(Context().String(kCellNotANumberString).c_str(), r + 1, kColumns[c]));
                return;
            }
            lists[c].push_back(static_cast<float>(number));
        }
    }
    routine->m_InterpolatedValue = interpolated;
    routine->SetShielding(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]));
    routine->m_Changed = 1;
    // The table is written now: leaving page 34 by Back would lose it otherwise.
    if (!calc->SaveFile()) {
        Warn(Context().String(kSaveFailedString));
        return;
    }
    Show(kCalibrationPage);
}
