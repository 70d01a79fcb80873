// The test-time tab.
#include "options/TestTime2Dlg.h"
#include "options/DustwipeSettingsCtrl.h"
#include "options/RepeatSettingsCtrl.h"
#include "pages/EditField.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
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
constexpr int kMinPromptString = 407;
constexpr int kMaxPromptString = 408;
constexpr int kMaxBelowOneString = 791;
constexpr int kMaxForRepeatString = 794;
constexpr int kNotAnIntegerString = 9441;
constexpr int kSaveFailedString = 9106;

QLabel* Label(int id, const QString& text) {
    auto* label = new QLabel(text);
    plat::gui::SetControlId(label, id);
    label->setFont(CSetupBaseFormView::SetupFont16());
    return label;
}
} // namespace

CTestTime2Dlg::CTestTime2Dlg(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* times = new QGroupBox(QStringLiteral("Время анализа"));
    plat::gui::SetControlId(times, kTimesGroup);
    times->setFont(SetupFont16());
    auto* grid = new QGridLayout(times);
    for (int i = 0; i < kRows; ++i) {
        const RowIds& ids = kRowIds[i];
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
}

CTestTime2Dlg::~CTestTime2Dlg() = default;

void CTestTime2Dlg::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    RefreshPage();
}

void CTestTime2Dlg::RefreshPage() {
    minMs_.clear();
    maxMs_.clear();
    timeType_ = 0;
    mode_ = Context().CurrentMode();
    // The control the mode asks for, made anew.
    hosted_.reset();
    auto* frame = plat::gui::FindControl<QWidget>(this, kRepeatFrame);
    if (mode_) {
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
    if (mode_ && mode_->GetModeId() != 0) {
        int minMs = 0, maxMs = 0, type = 0;
        for (int b = 1; SUCCEEDED(mode_->GetBeamTimes(b, &minMs, &maxMs, &type)); ++b) {
            minMs_.push_back(minMs);
            maxMs_.push_back(maxMs);
            // The type shown is the first beam's.
            if (b == 1) timeType_ = type;
        }
    }
    plat::gui::FindControl<QRadioButton>(this, timeType_ != 0 ? kRealTime : kTotalTime)->setChecked(true);
    ShowRows();
}

void CTestTime2Dlg::ShowRows() {
    const int wanted = mode_ ? mode_->GetModeValue(keys::ModeBeamRows) : 0;
    shownRows_ = std::clamp(std::min(wanted, static_cast<int>(maxMs_.size())), 0, kRows);
    shownText_.clear();
    for (int i = 0; i < kRows; ++i) {
        const RowIds& ids = kRowIds[i];
        const bool shown = i < shownRows_;
        auto* min = plat::gui::FindControl<QLineEdit>(this, ids.minEdit);
        auto* max = plat::gui::FindControl<QLineEdit>(this, ids.maxEdit);
        min->setText(QString::number(shown ? minMs_[static_cast<std::size_t>(i)] / 1000 : 0));
        max->setText(QString::number(shown ? maxMs_[static_cast<std::size_t>(i)] / 1000 : 0));
        for (int id : {ids.minEdit, ids.minLabel, ids.maxEdit, ids.maxLabel})
            plat::gui::FindControl<QWidget>(this, id)->setVisible(shown);
        if (shown) shownText_.emplace_back(min->text(), max->text());
    }
}

void CTestTime2Dlg::OnSave() {
    if (!mode_) return;
    // 1. Every shown field and the control's fields are read before anything is written.
    std::vector<int> newMin, newMax;
    for (int i = 0; i < shownRows_; ++i) {
        const RowIds& ids = kRowIds[i];
        const auto index = static_cast<std::size_t>(i);
        const std::pair<int, int> edits[] = {{ids.minEdit, ids.minLabel}, {ids.maxEdit, ids.maxLabel}};
        int ms[2] = {minMs_[index], maxMs_[index]};
        for (int k = 0; k < 2; ++k) {
            auto* edit = plat::gui::FindControl<QLineEdit>(this, edits[k].first);
            // A field left as shown keeps its milliseconds (1500 ms shown as 1 stays 1500 ms).
            if (edit->text() == (k == 0 ? shownText_[index].first : shownText_[index].second)) continue;
            int seconds = 0;
            if (!ReadWholeNumber(edit->text(), seconds) || seconds < 0 || seconds > INT_MAX / 1000) {
                const QString label = plat::gui::FindControl<QLabel>(this, edits[k].second)->text();
                edit->setFocus();
                Warn(plat::Format(Context().String(kNotAnIntegerString).c_str(), label.toStdU16String().c_str()));
                return;
            }
            ms[k] = seconds * 1000;
        }
        newMin.push_back(ms[0]);
        newMax.push_back(ms[1]);
    }
    if (hosted_) {
        if (const std::u16string refusal = hosted_->Refusal(); !refusal.empty()) {
            Warn(refusal);
            return;
        }
        // 2. The control's values go into the mode first: the check takes its repeat count.
        hosted_->Store(mode_.Get());
    }
    int repeatCount = 0;
    GetIntProperty(mode_.Get(), u"AutoRepeatCount", repeatCount);
    // 3. The times of the shown beams.
    for (int maxMs : newMax) {
        const int message = maxMs < 1000                       ? kMaxBelowOneString
                            : repeatCount > 1 && maxMs <= 1000 ? kMaxForRepeatString
                                                               : 0;
        if (message == 0) continue;
        Warn(Context().String(message));
        ShowRows();
        if (hosted_) hosted_->Restore(mode_.Get());
        return;
    }
    // 4. and 5. One time type for every beam written; a minimum above its maximum is lowered to it.
    const int type = plat::gui::FindControl<QRadioButton>(this, kRealTime)->isChecked() ? 1 : 0;
    bool failed = false;
    for (int i = 0; i < shownRows_; ++i) {
        const auto index = static_cast<std::size_t>(i);
        minMs_[index] = std::min(newMin[index], newMax[index]);
        maxMs_[index] = newMax[index];
        if (FAILED(mode_->SetBeamTimes(i + 1, minMs_[index], maxMs_[index], type))) failed = true;
    }
    timeType_ = type;
    if (FAILED(mode_->Save())) failed = true;
    ShowRows();
    if (failed) Warn(Context().String(kSaveFailedString));
    // 6.
    if (hosted_) hosted_->Load(mode_.Get());
}
