// The spectrum display options page and the mode's beam-choice reader.
#include "display/SpecDispOptions.h"
#include "display/SpectrumDisplayFlags.h"
#include "display/SpectrumView.h"
#include "interfaces/QelMode.h"
#include "platform/gui/Controls.h"
#include "pages/K73Button.h"
#include <QLabel>

namespace {

// Dialog template 722: 498 x 270 dialog units.
constexpr int kWidthDlu = 498;
constexpr int kHeightDlu = 270;

} // namespace

// Only the fixed parts are built here. The chart is made in OnInitialUpdate, which takes its
// position from the placeholder, so chart_ may still be null when a button is clicked.
CSpecDispOptions::CSpecDispOptions(QWidget* parent) : CBaseForm(kTemplate, parent) {
    resize(plat::gui::DluToPixelsX(kWidthDlu), plat::gui::DluToPixelsY(kHeightDlu));
    title_ = new QLabel(QString::fromUtf8("Настройки спектра"), this);
    plat::gui::SetControlId(title_, kTitle);
    title_->setGeometry(plat::gui::DluRect(7, 4, 200, 12));
    placeholder_ = new QLabel(this);
    plat::gui::SetControlId(placeholder_, kChartPlaceholder);
    placeholder_->setGeometry(plat::gui::DluRect(7, 18, 390, 245));
    struct Spec {
        CK73Button** button;
        int id;
        const char* caption;
        int y;
    };
    // Each entry holds the address of a member pointer, so the loop can store the button it
    // creates straight into that member.
    const Spec specs[] = {{&lineIdentify_, kLineIdentify, "Вкл. эмиссионные линии", 40},
                          {&cursorReadout_, kCursorReadout, "Импульсы/кэВ", 80},
                          {&clearScreen_, kClearScreen, "Очистить экран", 120}};
    for (const Spec& s : specs) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, s.id);
        b->setText(QString::fromUtf8(s.caption));
        b->setGeometry(plat::gui::DluRect(404, s.y, 88, 28));
        // Two lines' height: a long caption breaks between its words.
        b->SetMultiLine(true);
        // The click handler outlives this local table, so it captures a copy of the id and not a
        // reference to the entry.
        const int id = s.id;
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        *s.button = b;
    }
}

// The chart is created only once, so a repeated call keeps the existing view and merely applies
// fonts and colours again. The buttons become check buttons here, and OnCommand relies on that
// when it reads IsChecked.
void CSpecDispOptions::OnInitialUpdate() {
    if (!chart_) {
        chart_ = new CSpectrumView(false, this);
        plat::gui::SetControlId(chart_, kChartId);
        chart_->setGeometry(placeholder_->geometry());
        // Qt does not show a child that is added to an already visible parent until show is
        // called.
        chart_->show();
    }
    for (CK73Button* b : {lineIdentify_, cursorReadout_, clearScreen_}) {
        b->setFont(MainPageFont());
        b->SetCheckStyle(true);
        b->SetActiveColors(0xA66960, 0xE6D4D2, 0x000000);
        b->SetDisabledColors(0xA66960, 0xD3C1BF, 0xFFFFFF);
        b->SetNormalColors(0xA66960, 0x83453B, 0xFFFFFF);
        b->update();
    }
    title_->setFont(MainPageFont());
}

// The first two buttons copy their checked state into module-wide flags, which spectrum views read
// when they paint or handle the mouse. No view is redrawn by those two cases, so an open chart
// follows at its next repaint. Both also release the clear button.
void CSpecDispOptions::OnCommand(int id) {
    switch (id) {
    case kLineIdentify:
        SetSpectrumLineIdentify(lineIdentify_->IsChecked());
        clearScreen_->SetChecked(false);
        return;
    case kCursorReadout:
        SetSpectrumCursorReadout(cursorReadout_->IsChecked());
        clearScreen_->SetChecked(false);
        return;
    case kClearScreen: {
        if (!clearScreen_->IsChecked()) return;
        SetSpectrumCursorReadout(false);
        SetSpectrumLineIdentify(false);
        const bool readout = cursorReadout_->IsChecked();
        const bool identify = lineIdentify_->IsChecked();
        if (chart_) chart_->Invalidate();
        cursorReadout_->SetChecked(readout);
        lineIdentify_->SetChecked(identify);
        SetSpectrumCursorReadout(readout);
        SetSpectrumLineIdentify(identify);
        clearScreen_->SetChecked(false);
        return;
    }
    default:
        return;
    }
}

// Returns 0 for a null mode and for a value that does not convert to an integer. The variant
// starts as integer 0, so a setting that leaves it untouched reads as 0 too.
int GetLeapSetting(QelMode* mode) {
    if (!mode) return 0;
    plat::Variant value = plat::Variant::FromInt(0);
    mode->GetSectionValue(u"Leap", u"setting", &value);
    std::int32_t leap = 0;
    return value.ToInt(leap) ? leap : 0;
}
