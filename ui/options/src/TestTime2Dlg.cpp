// The test-time tab.
#include "options/TestTime2Dlg.h"
#include "pages/StringIds.h"
#include "options/DustwipeSettingsCtrl.h"
#include "options/RepeatSettingsCtrl.h"
#include "pages/EditField.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <climits>

namespace {
// String ids looked up through the page context. The first two are keyboard prompts, completed
// with the beam number; the last two are the messages for a maximum time that OnSave refuses.
constexpr int kMinPromptString = 407;
constexpr int kMaxPromptString = 408;
constexpr int kMaxBelowOneString = 791;
constexpr int kMaxForRepeatString = 794;

// The control id matters here: ShowRows finds the label by it to hide it, and the constructor
// finds it to name the field's binding.
QLabel* Label(int id, const QString& text) {
    auto* label = new QLabel(text);
    plat::gui::SetControlId(label, id);
    label->setFont(CSetupBaseFormView::SetupFont16());
    return label;
}
} // namespace

// Builds every row once, whatever the mode, so that the bindings can be set up a single time.
// RefreshPage and ShowRows later decide which rows are seen and which repeat control is hosted.
CTestTime2Dlg::CTestTime2Dlg(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* times = new QGroupBox(QStringLiteral("Время анализа"));
    plat::gui::SetControlId(times, kTimesGroup);
    times->setFont(SetupFont16());
    auto* grid = new QGridLayout(times);
    for (int i = 0; i < kRows; ++i) {
        const RowIds& ids = kRowIds[i];
        // Rows count from 0 and beams from 1, so row 0 gets the suffix " 1" in both prompts.
        const std::u16string number = plat::Format(u" %d", i + 1);
        const QString beam = QStringLiteral("Луч %1 ").arg(i + 1);
        QLineEdit* min = CreateEditField(nullptr, context.String(kMinPromptString) + number);
        QLineEdit* max = CreateEditField(nullptr, context.String(kMaxPromptString) + number);
        plat::gui::SetControlId(min, ids.minEdit);
        plat::gui::SetControlId(max, ids.maxEdit);
        min->setFont(SetupFont16());
        max->setFont(SetupFont16());
        grid->addWidget(Label(ids.minLabel, beam + QStringLiteral("Мин")), i, 0);
        grid->addWidget(min, i, 1);
        grid->addWidget(Label(ids.maxLabel, beam + QStringLiteral("Макс")), i, 2);
        grid->addWidget(max, i, 3);
    }

    auto* end = new QGroupBox(QStringLiteral("Заверш. анализа"));
    plat::gui::SetControlId(end, kEndGroup);
    end->setFont(SetupFont16());
    auto* radios = new QVBoxLayout(end);
    for (const auto& [id, text] : {std::pair{kTotalTime, QStringLiteral("Общее время")},
                                   std::pair{kRealTime, QStringLiteral("Реал. время")}}) {
        auto* radio = new QRadioButton(text);
        plat::gui::SetControlId(radio, id);
        radio->setFont(SetupFont16());
        radios->addWidget(radio);
    }
    radios->addStretch(1);

    auto* repeat = new QGroupBox(QStringLiteral("Повтор"));
    plat::gui::SetControlId(repeat, kRepeatGroup);
    repeat->setFont(SetupFont16());
    auto* repeatLayout = new QVBoxLayout(repeat);
    // The frame stays empty here. RefreshPage puts the repeat control of the current mode into its
    // layout.
    auto* frame = new QWidget;
    plat::gui::SetControlId(frame, kRepeatFrame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    repeatLayout->addWidget(frame);
    repeatLayout->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(times, 3);
    top->addWidget(end, 1);
    Body()->addLayout(top);
    Body()->addWidget(repeat);
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));

    // A field left as shown keeps its milliseconds (1500 ms shown as 1 stays 1500 ms).
    for (int i = 0; i < kRows; ++i) {
        const RowIds& ids = kRowIds[i];
        // Runs after the groups are in Body(), because the label lookup searches from this page.
        // The upper limit keeps the later conversion to milliseconds within an int: 2147483 s
        // becomes 2147483000 ms.
        for (const auto& [edit, label, stored, taken] :
             {std::tuple{ids.minEdit, ids.minLabel, &CTestTime2Dlg::minMs_, &CTestTime2Dlg::newMinMs_},
              std::tuple{ids.maxEdit, ids.maxLabel, &CTestTime2Dlg::maxMs_, &CTestTime2Dlg::newMaxMs_}})
            Bind(Binding::Int(edit, RowSeconds(i, stored, taken))
                     .Range(0, INT_MAX / 1000)
                     .Named(plat::gui::FindControl<QLabel>(this, label)->text().toStdU16String())
                     .Refusal(strid::NotAnInteger));
    }
    // Time type 0 selects total time and 1 real time; another stored type is shown as real time.
    Bind(Binding::Choice(kEndGroup, SettingRef::Member(timeType_), {{0, kTotalTime}, {1, kRealTime}})
             .Fallback(kRealTime));
}

// Makes the setting behind one time field, in whole seconds on the page and milliseconds in the
// vectors. It reads from one vector and writes to another, so a refused save leaves the stored
// times untouched. The vectors are named by member pointer and index, not by element address,
// because they are cleared and refilled.
SettingRef CTestTime2Dlg::RowSeconds(int row, std::vector<int> CTestTime2Dlg::*stored,
                                     std::vector<int> CTestTime2Dlg::*taken) {
    const auto index = static_cast<std::size_t>(row);
    return SettingRef::FieldOf(
        [this, row, index, stored](plat::Variant& out) {
            // A hidden row reads as 0 without touching the vector, which may have no element for
            // it. The division drops the remainder, so 1500 ms shows as 1.
            out = IntVariant(row < shownRows_ ? (this->*stored)[index] / 1000 : 0);
            return true;
        },
        [this, row, index, taken](const plat::Variant& value) {
            int seconds = 0;
            // A hidden row counts as written. The target vector has only shownRows_ elements, so
            // indexing it here would run past its end.
            if (row >= shownRows_) return true;
            if (FAILED(FromVariant(value, seconds))) return false;
            (this->*taken)[index] = seconds * 1000;
            return true;
        });
}

// Members are destroyed before the QWidget base deletes its children. hosted_ therefore goes first
// and leaves its parent frame, so it is not deleted twice.
CTestTime2Dlg::~CTestTime2Dlg() = default;

void CTestTime2Dlg::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    RefreshPage();
}

// Rebuilds the page from the current mode on every show: first the hosted control, then the beam
// times, and last the rows, which depend on both the mode and the times read.
void CTestTime2Dlg::RefreshPage() {
    minMs_.clear();
    maxMs_.clear();
    timeType_ = 0;
    mode_ = Context().CurrentMode();
    // The control the mode asks for, made anew.
    hosted_.reset();
    auto* frame = plat::gui::FindControl<QWidget>(this, kRepeatFrame);
    if (mode_) {
        // A kind that matches none of the known controls leaves hosted_ empty, and the whole
        // repeat group is then hidden.
        const int kind = mode_->GetModeValue(keys::ModeRepeatControl);
        if (kind == kRepeatControl || kind == kRepeatAreaControl) {
            auto control = std::make_unique<RepeatSettingsCtrl>(
                kind == kRepeatControl ? RepeatSettingsCtrl::kRepeatTemplate : RepeatSettingsCtrl::kAreaTemplate, frame);
            control->SetButtonsFont(SetupFont16());
            hosted_ = std::move(control);
        } else if (kind == kDustwipeControl) {
            hosted_ = std::make_unique<tDustwipeSettingsCtrl>(frame);
        }
    }
    plat::gui::FindControl<QWidget>(this, kRepeatGroup)->setVisible(hosted_ != nullptr);
    if (hosted_) {
        for (QWidget* child : hosted_->findChildren<QWidget*>()) child->setFont(SetupFont16());
        frame->layout()->addWidget(hosted_.get());
        hosted_->show();
        hosted_->Load(mode_.Get());
    }
    // With mode id 0 no times are read, so ShowRows finds an empty vector and hides every row.
    if (mode_ && mode_->GetModeId() != 0) {
        int minMs = 0, maxMs = 0, type = 0;
        // Beams are numbered from 1, and the first failing call marks the end of the list.
        for (int b = 1; SUCCEEDED(mode_->GetBeamTimes(b, &minMs, &maxMs, &type)); ++b) {
            minMs_.push_back(minMs);
            maxMs_.push_back(maxMs);
            // The type shown is the first beam's.
            if (b == 1) timeType_ = type;
        }
    }
    ShowRows();
}

void CTestTime2Dlg::ShowRows() {
    const int wanted = mode_ ? mode_->GetModeValue(keys::ModeBeamRows) : 0;
    // The smallest of three limits wins: if the mode wants 3 rows but only 2 beams gave times, 2
    // are shown. A negative wish becomes 0. This bound keeps every later index inside the vectors.
    shownRows_ = std::clamp(std::min(wanted, static_cast<int>(maxMs_.size())), 0, kRows);
    for (int i = 0; i < kRows; ++i) {
        const RowIds& ids = kRowIds[i];
        for (int id : {ids.minEdit, ids.minLabel, ids.maxEdit, ids.maxLabel})
            plat::gui::FindControl<QWidget>(this, id)->setVisible(i < shownRows_);
    }
    // The fill comes after shownRows_ is set, because the row settings consult it.
    Bindings().Fill();
}

void CTestTime2Dlg::OnSave() {
    if (!mode_) return;
    // 1. Every shown field and the control's fields are read before anything is written.
    if (!Bindings().Check()) return;
    if (hosted_) {
        if (const std::u16string refusal = hosted_->Refusal(); !refusal.empty()) {
            Warn(refusal);
            return;
        }
        // 2. The control's values go into the mode first: the check takes its repeat count.
        hosted_->Store(mode_.Get());
    }
    // The new times start as copies of the stored ones, and the bindings then overwrite only
    // edited fields. A stored 1500 ms left alone stays 1500, while typing 2 makes it 2000.
    newMinMs_.assign(minMs_.begin(), minMs_.begin() + shownRows_);
    newMaxMs_.assign(maxMs_.begin(), maxMs_.begin() + shownRows_);
    Bindings().Save();
    int repeatCount = 0;
    GetIntProperty(mode_.Get(), u"AutoRepeatCount", repeatCount);
    // 3. The times of the shown beams.
    for (int maxMs : newMaxMs_) {
        // A maximum of 0 to 999 ms is refused in any case, and exactly 1000 ms only when the
        // repeat count is above 1. With a count of 3, 1000 is refused and 1500 passes.
        const int message = maxMs < 1000                       ? kMaxBelowOneString
                            : repeatCount > 1 && maxMs <= 1000 ? kMaxForRepeatString
                                                               : 0;
        if (message == 0) continue;
        Warn(Context().String(message));
        // minMs_ and maxMs_ are still unchanged here, so this puts the stored times back into the
        // fields.
        ShowRows();
        if (hosted_) hosted_->Restore(mode_.Get());
        return;
    }
    // 4. and 5. One time type for every beam written; a minimum above its maximum is lowered to it.
    bool failed = false;
    for (int i = 0; i < shownRows_; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A minimum of 5000 ms with a maximum of 3000 ms is stored as 3000 and 3000.
        minMs_[index] = std::min(newMinMs_[index], newMaxMs_[index]);
        maxMs_[index] = newMaxMs_[index];
        // A failing beam does not stop the loop: the other beams and the mode's save are still
        // tried, and one warning covers them all.
        if (FAILED(mode_->SetBeamTimes(i + 1, minMs_[index], maxMs_[index], timeType_))) failed = true;
    }
    if (FAILED(mode_->Save())) failed = true;
    // Shows the times as stored, including any minimum that was lowered.
    ShowRows();
    if (failed) Warn(Context().String(strid::SaveFailed));
    // 6.
    if (hosted_) hosted_->Load(mode_.Get());
}
