// The camera tab.
#include "options/CameraSettingsDlg.h"
#include "display/SpecDispOptions.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystem.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SettingKeys.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Builds the camera tab from a table of two-way choices, where each entry gives a group and its
// two radios, and ties the groups to system values. CameraValue supplies the read and write halves
// of the bindings, with a fixed substitute while no camera is ready. The camera switch is stored
// at the click, while the other values wait for Save. The LED slider is different again: its level
// goes to the measurement control while it is moved, and is stored only on Save.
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
        // Only the LED group gets a slider row, placed below its radios.
        if (p.group == kLedGroup) {
            auto* row = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal);
            plat::gui::SetControlId(slider, kLedSlider);
            slider->setRange(0, 100);
            slider->setValue(50);
            slider->setFont(SetupFont16());
            auto* value = new QLabel(QString::number(slider->value()));
            plat::gui::SetControlId(value, kLedValue);
            value->setFont(SetupFont16());
            // Room for four digits, so the label does not change width, and the slider with it,
            // between 9 and 100.
            value->setMinimumWidth(QFontMetrics(SetupFont16()).horizontalAdvance(QStringLiteral("1000")));
            row->addWidget(slider, 1);
            row->addWidget(value);
            layout->addLayout(row);
            // The number follows any change of value, also one made by filling the page. The level
            // goes to the camera only through the three connections below, which answer to the
            // user's handling of the slider.
            connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
            connect(slider, &QSlider::sliderMoved, this, [this](int v) { OnSliderMoved(std::min(v, 100)); });
            connect(slider, &QSlider::sliderReleased, this,
                    [this, slider]() { OnSliderMoved(std::min(slider->value(), 100)); });
            // Covers steps by key or by a click on the groove. Qt emits this signal before value()
            // changes: going from 50 to 51, a read made right here would still give 50. The queued
            // call runs after the change.
            connect(slider, &QSlider::actionTriggered, this, [this, slider](int) {
                // The slider's own position once the action is done.
                QMetaObject::invokeMethod(this, [this, slider]() { OnSliderMoved(slider->value()); }, Qt::QueuedConnection);
            });
        }
        // Two groups to a row: numbers 0 and 1 go to row 0, 2 and 3 to row 1.
        grid->addWidget(group, i / 2, i % 2);
        ++i;
    }
    Body()->addLayout(grid);
    Body()->addStretch(1);
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));

    // Written in the order Save writes them. The camera radios store at once, and the main
    // dialog applies a changed camera value.
    Bind(Binding::Choice(kCameraGroup, CameraValue(keys::SystemCameraOn, 0, true), {{1, kCameraOn}, {0, kCameraOff}})
             .Fallback(kCameraOn)
             .WriteAtOnce());
    Bind(Binding::Choice(kLedGroup, CameraValue(keys::SystemLiveVideoOn, 0), {{1, kLedOn}, {0, kLedOff}})
             .Fallback(kLedOn));
    Bind(Binding::Int(kLedSlider, CameraValue(keys::SystemLiveVideoSetting, 0)).Range(0, 100));
    Bind(Binding::Choice(kSnapshotGroup, CameraValue(keys::SystemSnapshotPerRepeat, 0),
                         {{1, kSnapshotPerRepeat}, {0, kSnapshotForAll}})
             .Fallback(kSnapshotPerRepeat));
    // The substitute is 1 here, not 0 as for the others, so without a camera the live view is
    // shown as chosen.
    Bind(Binding::Choice(kViewGroup, CameraValue(keys::SystemCameraDefaultView, 1), {{1, kViewLive}, {0, kViewSaved}})
             .Fallback(kViewLive));
    // The conditions build on each other: a ready camera, then the camera on, then the LED on.
    // With the LED on but the camera off, ledOn is false and the slider is disabled together with
    // the groups.
    auto cameraOn = [this] { return Available() && Value<int>(kCameraGroup) != 0; };
    auto ledOn = [this, cameraOn] { return cameraOn() && Value<int>(kLedGroup) != 0; };
    EnableWhen(kCameraGroup, [this] { return Available(); });
    for (int id : {kLedGroup, kSnapshotGroup, kViewGroup}) EnableWhen(id, cameraOn);
    for (int id : {kLedSlider, kLedValue}) EnableWhen(id, ledOn);
    // Without a camera the page shows defaults, which must not go over the stored values.
    EnableWhen(kSaveButton, [this] { return Available(); });
}

// Makes the reference for one system value. The lambdas run long after this call has returned, so
// they hold copies of its parameters. With applyWhenChanged the value is treated as a switch and
// the main dialog is told of a change; otherwise the number is stored as it is.
SettingRef CCameraSettingsDlg::CameraValue(int number, int unavailable, bool applyWhenChanged) {
    return SettingRef::FieldOf(
        [this, number, unavailable](plat::Variant& out) {
            QelSystem* system = Context().system;
            if (!system) return false;
            // Without a ready camera the stored value is not shown, just the given substitute.
            out = IntVariant(Available() ? system->GetSystemValue(number) : unavailable);
            return true;
        },
        [this, number, applyWhenChanged](const plat::Variant& value) {
            int v = 0;
            QelSystem* system = Context().system;
            if (!system || FAILED(FromVariant(value, v))) return false;
            if (!applyWhenChanged) return SUCCEEDED(system->SetSystemValue(number, v));
            // Compares on with on, not number with number: a stored 5 and a chosen 1 are both on,
            // so nothing is written and the camera settings are not applied again.
            if ((system->GetSystemValue(number) != 0) == (v != 0)) return true;
            system->SetSystemValue(number, v != 0 ? 1 : 0);
            // Comes after the new value is stored, so that the main dialog can find it in the
            // system.
            if (Context().mainDialog) Context().mainDialog->ApplyCameraSettings();
            return true;
        });
}

// Asks the system on each call, so the rules and reads follow a camera that becomes ready or drops
// out. No system counts as no camera.
bool CCameraSettingsDlg::Available() const {
    QelSystem* system = Context().system;
    return system && system->GetSystemValue(keys::SystemCameraReady) != 0;
}

int CCameraSettingsDlg::SliderValue() const { return plat::gui::FindControl<QSlider>(this, kLedSlider)->value(); }

void CCameraSettingsDlg::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    // Each showing fills the page again, as values or the camera's readiness may have changed
    // while it was hidden.
    RefreshPage();
}

// Brings slider, number and lamp to one level, held within 0 to 100: a position of 130 gives 100.
// Without a measurement control just the display changes.
void CCameraSettingsDlg::OnSliderMoved(int position) {
    const int level = std::clamp(position, 0, 100);
    plat::gui::FindControl<QSlider>(this, kLedSlider)->setValue(level);
    plat::gui::FindControl<QLabel>(this, kLedValue)->setText(QString::number(level));
    if (QelMeasurementControl* control = Context().MeasurementControl()) control->SetCameraLedLevel(level);
}

void CCameraSettingsDlg::OnSave() {
    // Without a camera the page holds substitutes, so it stops before the bindings can store them.
    // A refused save also leaves the camera alone.
    if (!Available() || !Bindings().Save()) return;
    // With the LED on, the main dialog applies the values just stored; with it off, the lamp is
    // switched off directly through the measurement control.
    if (Value<int>(kLedGroup) != 0) {
        if (Context().mainDialog) Context().mainDialog->ApplyCameraSettings();
    } else if (QelMeasurementControl* control = Context().MeasurementControl()) {
        control->SetCameraLed(false);
    }
}
