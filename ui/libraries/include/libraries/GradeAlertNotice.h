// The alert text of the grade a new result matched best: a message box when the mode's pop-up
// switch is on, else the status line, and a beep where the mode asks for one. Only while the
// mode's grade alerts are on, and never in a fingerprint mode.
#pragma once
#include <functional>
#include <string>
#include <utility>

class QWidget;
class QelAnalysisResult;
class QelGradeLibraryManager;
class QelMode;
class QelObject;
struct PageContext;

class CGradeAlertNotice {
public:
    // The message box's caption: "Сообщ.".
    static constexpr int kCaptionString = 641;
    struct Switches {
        bool alerts = true;
        bool popup = false;
        bool beep = false;
    };
    // The mode values "EnableGradeAlerts", "EnableGradeAlertsPopup" and "EnableGradeAlertsBeep"
    // (defaults 1, 0, 0).
    static Switches ModeSwitches(QelMode* mode);
    // The best match's grade and its alert text, looked up in the libraries in use in the
    // matcher's order (the first library holding the grade); empty when it has none.
    static std::pair<std::u16string, std::u16string> AlertOfMatch(QelGradeLibraryManager* manager,
                                                                  QelAnalysisResult* result);

    // The beep; the system's when unset. Answers the previous one.
    using Beeper = std::function<void()>;
    static Beeper SetBeeper(Beeper beeper);

    // What a new result (any event; only analysis results count) tells the user; the alert texts
    // come from the context's grade libraries.
    static void Notify(const PageContext& context, QWidget* parent, QelObject* result);
    // The main dialog tells of every new result (false: no longer).
    static void Install(bool on = true);
};
