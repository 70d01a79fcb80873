// The grade alert of a new result.
#include "libraries/GradeAlertNotice.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "libraries/FingerprintMode.h"
#include "pages/MainDialogLink.h"
#include "pages/PageContext.h"
#include "pages/ResultNotice.h"
#include "pages/SettingWrappers.h"
#include "platform/gui/MessageBox.h"
#include <QApplication>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// One beeper shared by the whole program, created on first use; while it is empty Notify falls
// back to the Qt beep.
CGradeAlertNotice::Beeper& TheBeeper() {
    static CGradeAlertNotice::Beeper beeper;
    return beeper;
}

bool IsAnalysisResult(QelObject* object) {
    // The ID is compared by content, and a null ID is ruled out first because a string_view cannot
    // be built from null. Notify's static_cast rests on this test.
    return object && object->GetID() && std::u16string_view(object->GetID()) == kAnalysisResultEventId;
}

} // namespace

CGradeAlertNotice::Switches CGradeAlertNotice::ModeSwitches(QelMode* mode) {
    Switches on;
    if (!mode) return on;
    // These values count wherever GetIntProperty leaves its argument alone: alerts on, popup and
    // beep off.
    int alerts = 1, popup = 0, beep = 0;
    GetIntProperty(mode, u"EnableGradeAlerts", alerts);
    GetIntProperty(mode, u"EnableGradeAlertsPopup", popup);
    GetIntProperty(mode, u"EnableGradeAlertsBeep", beep);
    on.alerts = alerts != 0;
    on.popup = popup != 0;
    on.beep = beep != 0;
    return on;
}

std::pair<std::u16string, std::u16string> CGradeAlertNotice::AlertOfMatch(QelGradeLibraryManager* manager,
                                                                         QelAnalysisResult* result) {
    if (!manager || !result || !result->HasGradeMatch()) return {};
    const std::u16string grade = result->GetMatchGradeName(0);
    if (grade.empty()) return {};
    QelPtr<QelGradeLibraryList> list;
    if (FAILED(manager->GetGradeLibraryList(list.Out())) || !list) return {};
    std::vector<std::u16string> libraries;
    list->GetLibraryNames(libraries, kLibrariesInUse, kAlloyGradeLibraries);
    // The first library that holds the grade ends the search, even when its record has no text, so
    // the order of the names decides.
    for (const std::u16string& library : libraries) {
        std::u16string record;
        if (list->FindGradeFile(library.c_str(), grade.c_str(), 1, record) != plat::S_OK) continue;
        std::u16string text;
        manager->GetGradeAlertText(record.c_str(), text);
        return {grade, text};
    }
    return {grade, {}};
}

CGradeAlertNotice::Beeper CGradeAlertNotice::SetBeeper(Beeper beeper) {
    // The old beeper is moved out before the assignment would destroy it, which lets a caller put
    // it back later.
    Beeper old = std::move(TheBeeper());
    TheBeeper() = std::move(beeper);
    return old;
}

void CGradeAlertNotice::Notify(const PageContext& context, QWidget* parent, QelObject* result) {
    if (!IsAnalysisResult(result) || IsFingerprintMode(context)) return;
    // The pointer is held here so that the mode stays alive while ModeSwitches uses the raw
    // pointer.
    QelPtr<QelMode> mode = context.CurrentMode();
    const Switches on = ModeSwitches(mode.Get());
    if (!on.alerts) return;
    const auto [grade, text] = AlertOfMatch(context.gradeLibraries, static_cast<QelAnalysisResult*>(result));
    // A grade without an alert text gives neither beep nor message.
    if (text.empty()) return;
    if (on.beep) {
        if (TheBeeper()) TheBeeper()();
        else QApplication::beep();
    }
    const std::u16string shown = grade + u": " + text;
    // The beep is independent of this choice: the text goes to a message box or, without popup, to
    // the status line.
    if (on.popup)
        context.Ask(parent, shown, context.String(kCaptionString), plat::gui::MB_OK | plat::gui::MB_ICONINFORMATION);
    else if (context.mainDialog)
        context.mainDialog->SetStatusText(shown);
}

void CGradeAlertNotice::Install(bool on) { SetResultNotice(on ? ResultNotice(&CGradeAlertNotice::Notify) : nullptr); }
