// The analytical pass/fail page.
#include "options/AnalyticalPassFailOptionsDlg.h"
#include "pages/PageMakers.h"
#include "pages/VariantConversions.h"
#include "pages/PageText.h"
#include "calc/CalculationModule.h"
#include "common/DataFile.h"
#include "common/FileOps.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelSystemControl.h"
#include "options/OptionPage.h"
#include "pages/DataRecord.h"
#include "pages/GradeChoice.h"
#include "pages/LibraryEditorPage.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace {
// System values of the choices and the grade-match limit; the mode's grade-match limit.
constexpr int kSystemSuggestedGrade = 5008;
constexpr int kSystemAlwaysCompare = 5006;
constexpr int kSystemMatchLimit = 16;
constexpr int kModeMatchLimit = 27;
// The system-control option that lets a grade's values be carried into the mode.
constexpr int kGradeCarryOverOption = 1;
constexpr int kMatchRecordCode = 2;
// Sent in the match record when no usable threshold comes from the grade file.
constexpr float kDefaultMatchLimit = 3.0f;


// The grade's name as stored and looked up: the list's "*" mark and what follows it cut off.
std::u16string WithoutMark(const std::u16string& name) { return name.substr(0, name.find(u'*')); }
} // namespace

template <typename T> T* CAnalyticalPassFailOptionsDlg::Find(int id) const { return plat::gui::FindControl<T>(this, id); }

CAnalyticalPassFailOptionsDlg::CAnalyticalPassFailOptionsDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* choices = new QGroupBox(QStringLiteral("Успеш/неуд. /Выбрать режим марки"));
    plat::gui::SetControlId(choices, kChoiceGroup);
    auto* radios = new QVBoxLayout(choices);
    const std::pair<int, QString> items[] = {{kPassFail, QStringLiteral("Успеш/Неуд")},
                                             {kSuggested, QStringLiteral("Успеш/неуд. с предлаг.маркой")},
                                             {kAlwaysCompare, QStringLiteral("Всегда сравнивать марки")},
                                             {kOff, QStringLiteral("Выкл.")}};
    // The radios get their ids here; the binding below maps the choice numbers to these same ids.
    for (const auto& [id, text] : items) page::Radio(radios, id, text);
    Body()->addWidget(choices);

    auto* grade = new QGroupBox(QStringLiteral("Выбранная марка"));
    plat::gui::SetControlId(grade, kGradeGroup);
    auto* grid = new QGridLayout(grade);
    auto* libraryLabel = new QLabel(QStringLiteral("Биб-ка:"));
    plat::gui::SetControlId(libraryLabel, kLibraryLabel);
    auto* nameLabel = new QLabel(QStringLiteral("Имя:"));
    plat::gui::SetControlId(nameLabel, kNameLabel);
    libraryTitle_ = new QLabel;
    plat::gui::SetControlId(libraryTitle_, kLibraryTitle);
    gradeName_ = new QLabel;
    plat::gui::SetControlId(gradeName_, kGradeName);
    grid->addWidget(libraryLabel, 0, 0);
    grid->addWidget(libraryTitle_, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(gradeName_, 1, 1);
    grid->setColumnStretch(1, 1);
    Body()->addWidget(grade);
    Body()->addStretch(1);
    CK73Button* choose = AddButton(kChooseGrade, QStringLiteral("Задать выбранную марку"));
    connect(choose, &QAbstractButton::clicked, this, &CAnalyticalPassFailOptionsDlg::OnChooseGrade);
    CK73Button* back = AddButton(kBack, QStringLiteral("Назад"));
    connect(back, &QAbstractButton::clicked, this, &CAnalyticalPassFailOptionsDlg::OnBack);
    ApplySetupFonts();

    // One choice kept as the system's pass/fail switch and its two values, written at once.
    Bind(Binding::Choice(kChoiceGroup, SettingRef::FieldOf(
                                           [this](plat::Variant& out) {
                                               QelSystem* system = Context().system;
                                               if (!system) return false;
                                               // One choice is worked out from the switch and two
                                               // values. With the switch on, a non-zero 5008 gives
                                               // the suggested-grade choice and zero gives plain
                                               // pass/fail. With it off, a non-zero 5006 gives the
                                               // always-compare choice and zero gives off. The
                                               // value that does not belong to the switch's state
                                               // is not looked at.
                                               out = IntVariant(!system->IsPassFailEnabled()
                                                                    ? (system->GetSystemValue(kSystemAlwaysCompare) != 0 ? kChoiceAlways : kChoiceOff)
                                                                    : (system->GetSystemValue(kSystemSuggestedGrade) != 0 ? kChoiceSuggested : kChoicePassFail));
                                               return true;
                                           },
                                           [this](const plat::Variant& value) {
                                               int choice = kChoiceOff;
                                               // A value that cannot be read as a number fails the
                                               // write before anything in the system is touched.
                                               if (FAILED(FromVariant(value, choice))) return false;
                                               // Without an active mode there is nothing to switch.
                                               ApplyPassFailMode(choice);
                                               // The result of the switch is not passed on, so a
                                               // missing mode counts as a write that is done.
                                               return true;
                                           }),
                         {{kChoicePassFail, kPassFail}, {kChoiceSuggested, kSuggested}, {kChoiceAlways, kAlwaysCompare},
                          {kChoiceOff, kOff}})
             .Fallback(kOff)
             .WriteAtOnce());
    // The chosen grade and its library, as the system keeps them; written only when another was
    // chosen, so that a visit that leaves them as shown never rewrites them.
    CustomBinding chosen;
    chosen.fill = [this](QWidget&) { ReadSelectedGrade(); };
    // The library text and the grade name together make up the choice, so the same name in another
    // library counts as another grade.
    chosen.texts = [this](const QWidget&) {
        return std::vector<QString>{Q(library_.fileText), gradeName_->text()};
    };
    // The grade comes from library_ and the label, which ReadSelectedGrade or TakeGradeChoice set
    // beforehand; without a system the write fails.
    chosen.write = [this](const QWidget&, const std::vector<bool>&) {
        return Context().system &&
               SUCCEEDED(Context().system->SetPassFailGrade(library_.fileText.c_str(), ShownGrade().c_str()));
    };
    Bind(Binding::Custom(kGradeName, std::move(chosen)));
    // The chosen grade belongs to every choice but "Выкл.".
    for (int id : {kChooseGrade, kLibraryLabel, kNameLabel, kLibraryTitle, kGradeName, kGradeGroup})
        ShowWhen(id, [this] { return Value<int>(kChoiceGroup, kChoiceOff) != kChoiceOff; });
    // After the binding's own write and its rules.
    for (int id : {kPassFail, kSuggested, kAlwaysCompare, kOff})
        connect(Find<QRadioButton>(id), &QRadioButton::clicked, this, &CAnalyticalPassFailOptionsDlg::OnChoice);
}

// Gives an empty pointer when there is no engine module or its call fails, so callers need just
// one test. The mode is fetched anew on each call.
QelPtr<QelMode> CAnalyticalPassFailOptionsDlg::ActiveMode() const {
    QelPtr<QelMode> mode;
    if (QelEngineModule* module = Context().engineModule) {
        if (FAILED(module->GetActiveMode(mode.Out()))) mode.Reset();
    }
    return mode;
}

// The label is the page's one place for the grade name. Whatever text is put there is what gets
// saved and looked up, so it must hold the bare name and nothing decorative.
std::u16string CAnalyticalPassFailOptionsDlg::ShownGrade() const { return gradeName_->text().toStdU16String(); }

// An empty pointer covers both a missing manager and a failed call; callers test it before use.
QelPtr<QelGradeLibraryList> CAnalyticalPassFailOptionsDlg::LibraryList() const {
    QelPtr<QelGradeLibraryList> list;
    auto* manager = Context().gradeLibraries;
    if (!manager || FAILED(manager->GetGradeLibraryList(list.Out()))) list.Reset();
    return list;
}

void CAnalyticalPassFailOptionsDlg::FillLibraryInfo(const std::u16string& fileText) {
    // Starting from a blank record keeps the former library's title and text from staying on when
    // the lookup finds nothing.
    library_ = GradeLibraryInfo();
    if (QelPtr<QelGradeLibraryList> list = LibraryList()) list->GetLibraryInfo(0, fileText.c_str(), library_);
    // A library the list no longer knows keeps its text, so that storing it again loses nothing.
    if (library_.fileText.empty()) library_.fileText = fileText;
    libraryTitle_->setText(Q(library_.title));
}

// Refuses entry without an active mode. Otherwise it shows the stored state, takes over a grade if
// this page had sent the user to choose one, and then applies the result. That last step runs on a
// plain visit too, so the engine is refreshed on each successful entry.
bool CAnalyticalPassFailOptionsDlg::EnterPage() {
    if (!ActiveMode()) return false;
    // The stored grade is laid down first; a grade picked on the other pages then goes over it
    // below.
    Bindings().Fill();

    SetupContainer* container = m_pContainer;
    CSetupBaseFormView* editor = container ? container->Page(kEditorPage) : nullptr;
    CSetupBaseFormView* selection = container ? container->Page(kSelectionPage) : nullptr;
    // A missing page and a page of another type both give null here, and the test below then skips
    // the choice.
    auto* library = dynamic_cast<LibraryEditorPage*>(editor);
    auto* grade = dynamic_cast<GradeChoice*>(selection);
    // Both pages must have been confirmed, and the request must still stand from OnChooseGrade.
    // Leaving either page unconfirmed keeps the stored grade.
    if (m_nMode == kRequestChoosing && library && grade && editor->m_nResult == kResultConfirmed &&
        selection->m_nResult == kResultConfirmed) {
        QelSystemControl* control = Context().systemControl;
        // With the option off, or no system control, both carry-over flags are false whatever the
        // selection page says: the grade is taken, but the mode's limit and times are left alone.
        const bool carry = control && control->IsOptionEnabled(kGradeCarryOverOption);
        TakeGradeChoice(library->ChosenLibraryFileText(), grade->ChosenGradeName(), carry && grade->ApplyMatchThresholds(),
                        carry && grade->ApplySortTime());
    }
    OnChoice();
    // The request is used up, so that a later visit does not take the same confirmed pages for a
    // new choice.
    m_nMode = 0;
    return true;
}

// Takes a newly picked grade. The two flags travel in members because ApplyPassFailGrade has no
// parameters and also runs for clicks and plain visits.
void CAnalyticalPassFailOptionsDlg::TakeGradeChoice(const std::u16string& libraryFileText,
                                                   const std::u16string& gradeName, bool matchThreshold, bool sortTime) {
    FillLibraryInfo(libraryFileText);
    // The mark is cut before the name reaches the label: "304*" becomes "304", and a name without
    // a star is kept whole.
    gradeName_->setText(Q(WithoutMark(gradeName)));
    matchThreshold_ = matchThreshold;
    sortTime_ = sortTime;
    ApplyPassFailGrade();
    // The flags live for this one choice: a later entry never applies the file again.
    matchThreshold_ = sortTime_ = false;
}

// The choice is in the system by now (its binding writes at once).
void CAnalyticalPassFailOptionsDlg::OnChoice() { ApplyPassFailGrade(); }

void CAnalyticalPassFailOptionsDlg::ReadSelectedGrade() {
    // Both stay empty without an active mode or a system, and the page then shows a blank library
    // and grade.
    std::u16string library, grade;
    if (ActiveMode() && Context().system) Context().system->GetPassFailGrade(library, grade);
    FillLibraryInfo(library);
    gradeName_->setText(Q(grade));
}

// For callers that run once the radios hold the choice; the binding's write hands its own value to
// the other overload.
bool CAnalyticalPassFailOptionsDlg::ApplyPassFailMode() { return ApplyPassFailMode(Value<int>(kChoiceGroup, kChoiceOff)); }

// Writes the switch and both values on each call, so that no trace of the former choice is left.
// The suggested-grade choice gives switch on, 5008 = 1 and 5006 = 0; always-compare gives switch
// off, 0 and 1; off gives switch off and two zeros. The binding's read turns these back into the
// same choice. Returns false, with nothing written, without an active mode or a system.
bool CAnalyticalPassFailOptionsDlg::ApplyPassFailMode(int choice) {
    const bool passFail = choice == kChoicePassFail;
    const bool always = choice == kChoiceAlways;
    const bool suggested = choice == kChoiceSuggested;
    QelSystem* system = Context().system;
    if (!ActiveMode() || !system) return false;
    system->SetPassFailEnabled(passFail || suggested);
    system->SetSystemValue(kSystemSuggestedGrade, suggested ? 1 : 0);
    system->SetSystemValue(kSystemAlwaysCompare, always ? 1 : 0);
    return true;
}

// Puts the whole page into effect. The choice, the grade and any values from the grade file are
// stored first; then the calculation is set up again and the engine refreshed, so that neither
// works from the former values. It also drops a pending request to choose a grade.
void CAnalyticalPassFailOptionsDlg::ApplyPassFailGrade() {
    m_nMode = 0;
    if (!ActiveMode()) return;
    ApplyPassFailMode();
    Bindings().Save();
    // On clicks and plain visits both flags are false and this returns at once; it does its work
    // just for a grade taken in TakeGradeChoice.
    ApplyGradeFileSettings(library_.fileText, ShownGrade(), matchThreshold_, sortTime_);
    if (CCalculationModule* calc = CalculationModuleOf(Context())) calc->ReInitRelativeRateCorrectionsAndGradeMatchParameters();
    if (QelEngine* engine = Context().Engine()) {
        engine->RefreshGradeMatch();
        SendRecord16(engine);
    }
}

// Carries the match threshold and the beam times of a grade file into the current mode, each if
// its flag is set. False means that nothing was asked for or that the mode, the name or a readable
// file was lacking. True means the file was read, even if none of its values were fit to use.
bool CAnalyticalPassFailOptionsDlg::ApplyGradeFileSettings(const std::u16string& libraryFileText,
                                                          const std::u16string& gradeName, bool matchThreshold,
                                                          bool sortTime) {
    if (!matchThreshold && !sortTime) return false;
    QelPtr<QelMode> mode = Context().CurrentMode();
    if (!mode || mode->GetModeId() == 0 || gradeName.empty()) return false;
    std::u16string path;
    if (QelPtr<QelGradeLibraryList> list = LibraryList())
        list->FindGradeFile(libraryFileText.c_str(), WithoutMark(gradeName).c_str(), 1, path);
    // The grade file is the found path with its extension replaced, as "a.xyz" gives "a.grd". An
    // empty path is left out, as it would become ".grd" and get past the empty test below.
    if (!path.empty()) path = RemoveExtension(path) + u".grd";
    if (path.empty() || !FileExists(path)) return false;
    CDataFile file(CDataFile::kGrade, 1, path);
    file.OpenRead();
    file.Load();
    file.Close();
    // One test after closing covers opening and loading, and the file is closed on either outcome.
    if (file.HasError()) return false;

    float value = kDefaultMatchLimit;
    bool changed = false;
    if (matchThreshold) {
        value = file.GetGradeReal();
        // A threshold of zero or less counts as not given: system and mode keep their limits, and
        // the record carries the 3.0 set above.
        if (value > 0.0f) {
            if (Context().system) Context().system->SetSystemValueFloat(kSystemMatchLimit, value);
            // The system and the mode each hold a limit, and both get the same figure.
            SetIndexedValueFloat(mode.Get(), kModeMatchLimit, value);
            changed = true;
        }
    }
    if (sortTime) {
        // A time not set (-1) for any beam of the mode leaves every beam's times alone; the file
        // holds four beams, so a mode with more gets none.
        const int beams = mode->GetBeamCount();
        bool allSet = true;
        // One missing time is enough. In a mode of two beams where beam 2 has a maximum of -1,
        // allSet turns false and the loop below is never entered. Checking all beams before
        // writing keeps the mode from ending up with a mix of old and new times.
        for (int b = 1; b <= beams; ++b) allSet = allSet && file.GetMinTestTime(b) >= 0 && file.GetMaxTestTime(b) >= 0;
        int minMs = 0, maxMs = 0, type = 0;
        // Runs until the mode has no times to give for the next number. The type read here is
        // written back as it was, so just the two times change.
        for (int b = 1; allSet && SUCCEEDED(mode->GetBeamTimes(b, &minMs, &maxMs, &type)); ++b) {
            mode->SetBeamTimes(b, file.GetMinTestTime(b), file.GetMaxTestTime(b), type);
            changed = true;
        }
    }
    // One save covers the limit and the times, and is skipped when neither was altered.
    if (changed) mode->Save();
    SendRecordValue(Context().Engine(), kMatchRecordCode, value, 0);
    return true;
}

void CAnalyticalPassFailOptionsDlg::OnChooseGrade() {
    m_nMode = 0;
    // The choice on the page is put into the system before leaving, since EnterPage fills the page
    // from there on return.
    ApplyPassFailMode();
    SetupContainer* container = m_pContainer;
    if (!container) return;
    if (auto* library = dynamic_cast<LibraryEditorPage*>(container->Page(kEditorPage))) {
        // The editor is put into its selecting state before it is shown.
        library->SetSelectMode(false, true);
        library->SetStandardLibraryMode(false);
    }
    container->ShowPage(kEditorPage, true);
    // Set last, once the editor is up; EnterPage looks for it on the way back. Without a container
    // the method has returned and no request stands.
    m_nMode = kRequestChoosing;
}

void CAnalyticalPassFailOptionsDlg::OnBack() {
    // Leaving applies the page as it stands; if there is no hub page, the values are applied and
    // the page stays.
    ApplyPassFailGrade();
    if (m_pContainer && m_pContainer->Page(kHubPage)) m_pContainer->ShowPage(kHubPage, true);
}
