// The camera tab.
#include "options/CameraSettingsDlg.h"
#include "display/SpecDispOptions.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystem.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
struct Pair {
    int group;
    const char* title;
    int on;
    const char* onText;
    int off;
    const char* offText;
};
// The "on" button first (checked for a non-zero value).
constexpr Pair kPairs[] = {
    {CCameraSettingsDlg::kCameraGroup, "Камера вкл.", CCameraSettingsDlg::kCameraOn, "Вкл", CCameraSettingsDlg::kCameraOff, "Выкл"},
    {CCameraSettingsDlg::kLedGroup, "LED камеры", CCameraSettingsDlg::kLedOn, "Вкл", CCameraSettingsDlg::kLedOff, "Выкл"},
    {CCameraSettingsDlg::kSnapshotGroup, "Снимки для повторных тестов", CCameraSettingsDlg::kSnapshotPerRepeat,
     "1 снимок на 1 повтор", CCameraSettingsDlg::kSnapshotForAll, "1 снимок на все повторы"},
    {CCameraSettingsDlg::kViewGroup, "Обзор камеры по умолч.", CCameraSettingsDlg::kViewLive, "Реал.",
     CCameraSettingsDlg::kViewSaved, "Сохранен. снимок"},
};
constexpr int kValues[] = {CCameraSettingsDlg::kCameraOnValue, CCameraSettingsDlg::kLedOnValue,
                           CCameraSettingsDlg::kSnapshotPerRepeatValue, CCameraSettingsDlg::kViewLiveValue};
} // namespace

CCameraSettingsDlg::CCameraSettingsDlg(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* grid = new QGridLayout;
    int i = 0;
    for (const Pair& p : kPairs) {
        auto* group = new QGroupBox(QString::fromUtf8(p.title));
        plat::gui::SetControlId(group, p.group);
        group->setFont(SetupFont16());
        auto* layout = new QVBoxLayout(group);
        auto* buttons = new QButtonGroup(group);
        for (auto [id, text] : {std::pair{p.on, p.onText}, std::pair{p.off, p.offText}}) {
            auto* radio = new QRadioButton(QString::fromUtf8(text));
            plat::gui::SetControlId(radio, id);
            radio->setFont(SetupFont16());
            buttons->addButton(radio);
            layout->addWidget(radio);
        }
        if (p.group == kLedGroup) {
            auto* row = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal);
            plat::gui::SetControlId(slider, kLedSlider);
            slider->setRange(0, 100);
            slider->setFont(SetupFont16());
            auto* value = new QLabel(QString::number(slider_));
            plat::gui::SetControlId(value, kLedValue);
            value->setFont(SetupFont16());
            value->setMinimumWidth(QFontMetrics(SetupFont16()).horizontalAdvance(QStringLiteral("1000")));
            row->addWidget(slider, 1);
            row->addWidget(value);
            layout->addLayout(row);
            connect(slider, &QSlider::sliderMoved, this, [this](int v) { OnSliderMoved(std::min(v, 100)); });
            connect(slider, &QSlider::sliderReleased, this,
                    [this, slider]() { OnSliderMoved(std::min(slider->value(), 100)); });
            connect(slider, &QSlider::actionTriggered, this, [this, slider](int) {
                // The slider's own position once the action is done.
                QMetaObject::invokeMethod(this, [this, slider]() { OnSliderMoved(slider->value()); }, Qt::QueuedConnection);
            });
        }
        grid->addWidget(group, i / 2, i % 2);
        ++i;
    }
    Body()->addLayout(grid);
    Body()->addStretch(1);
    connect(Radio(kCameraOn), &QAbstractButton::clicked, this, [this]() { OnCameraClicked(true); });
    connect(Radio(kCameraOff), &QAbstractButton::clicked, this, [this]() { OnCameraClicked(false); });
    connect(Radio(kLedOn), &QAbstractButton::clicked, this, [this]() { ApplyEnabling(); });
    connect(Radio(kLedOff), &QAbstractButton::clicked, this, [this]() { ApplyEnabling(); });
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));
}

QRadioButton* CCameraSettingsDlg::Radio(int id) const { return plat::gui::FindControl<QRadioButton>(this, id); }

int CCameraSettingsDlg::Value(int id) const {
    QelSystem* system = GetSystem(true);
    return system ? system->GetSystemValue(id) : 0;
}

bool CCameraSettingsDlg::Available() const { return Value(kCameraAvailable) != 0; }

void CCameraSettingsDlg::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    RefreshPage();
}

void CCameraSettingsDlg::ApplyEnabling() {
    const bool available = Available();
    const bool camera = available && Radio(kCameraOn)->isChecked();
    const bool led = camera && Radio(kLedOn)->isChecked();
    for (int id : {kCameraOn, kCameraOff}) Radio(id)->setEnabled(available);
    for (int id : {kLedOn, kLedOff, kSnapshotPerRepeat, kSnapshotForAll, kViewLive, kViewSaved})
        Radio(id)->setEnabled(camera);
    for (int id : {kLedSlider, kLedValue}) plat::gui::FindControl<QWidget>(this, id)->setEnabled(led);
    // Without a camera the page shows defaults, which must not go over the stored values.
    plat::gui::FindControl<QWidget>(this, kSaveButton)->setEnabled(available);
}

void CCameraSettingsDlg::RefreshPage() {
    auto* slider = plat::gui::FindControl<QSlider>(this, kLedSlider);
    slider->setRange(0, 100);
    const bool available = Available();
    for (std::size_t i = 0; i < std::size(kPairs); ++i) {
        bool on = available ? Value(kValues[i]) != 0 : false;
        if (!available && kPairs[i].group == kViewGroup) on = true;
        Radio(on ? kPairs[i].on : kPairs[i].off)->setChecked(true);
    }
    slider_ = available ? std::clamp(Value(kLedLevel), 0, 100) : 0;
    slider->setValue(slider_);
    plat::gui::FindControl<QLabel>(this, kLedValue)->setText(QString::number(slider_));
    ApplyEnabling();
    if (!available)
        for (const Pair& p : kPairs)
            for (QWidget* w : plat::gui::FindControl<QWidget>(this, p.group)->findChildren<QWidget*>()) w->setEnabled(false);
}

void CCameraSettingsDlg::OnCameraClicked(bool on) {
    QelSystem* system = GetSystem(true);
    if (system && (system->GetSystemValue(kCameraOnValue) != 0) != on) {
        system->SetSystemValue(kCameraOnValue, on ? 1 : 0);
        if (Context().mainDialog) Context().mainDialog->ApplyCameraSettings();
    }
    ApplyEnabling();
}

void CCameraSettingsDlg::OnSliderMoved(int position) {
    slider_ = std::clamp(position, 0, 100);
    plat::gui::FindControl<QLabel>(this, kLedValue)->setText(QString::number(slider_));
    if (QelPtr<QelMeasurementControl> control = GetExistingMeasurementControl()) control->SetCameraLedLevel(slider_);
}

void CCameraSettingsDlg::OnSave() {
    QelSystem* system = GetSystem(true);
    if (!system || !Available()) return;
    system->SetSystemValue(kCameraOnValue, Radio(kCameraOn)->isChecked() ? 1 : 0);
    system->SetSystemValue(kLedOnValue, Radio(kLedOn)->isChecked() ? 1 : 0);
    system->SetSystemValue(kLedLevel, slider_);
    system->SetSystemValue(kSnapshotPerRepeatValue, Radio(kSnapshotPerRepeat)->isChecked() ? 1 : 0);
    system->SetSystemValue(kViewLiveValue, Radio(kViewLive)->isChecked() ? 1 : 0);
    if (Radio(kLedOn)->isChecked()) {
        if (Context().mainDialog) Context().mainDialog->ApplyCameraSettings();
    } else if (QelPtr<QelMeasurementControl> control = GetExistingMeasurementControl()) {
        control->SetCameraLed(false);
    }
}
