// The library loading page.
#include "libraries/LoadLibView.h"
#include "pages/DataRecord.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace {
// Numbers of the texts for the grade count, the warning about a small selection and the question
// on leaving.
constexpr int kOneGrade = 168, kGrades = 169, kCountText = 192, kNone = 193, kOnly = 194, kWarning = 195,
              kSaveQuestion = 202;
// The last count that still asks: 10 grades bring up the warning in OnSave, 11 do not.
constexpr int kAskUpTo = 10;
} // namespace

// Builds three preset radios and four library buttons and ties them to the mode through bindings.
// A click moves the checks into entries_ and from there to the manager's list to get a new count,
// while the mode is written only by OnSave.
CLoadLibView::CLoadLibView(const PageContext& context, QWidget* parent) : CSetupPage(context, kDialogId, parent) {
    auto* title = new QLabel(QStringLiteral("Загрузить биб-ки марок"));
    plat::gui::SetControlId(title, kTitle);
    title->setFont(SetupFont16());
    Body()->addWidget(title);
    auto* grid = new QGridLayout;
    const std::pair<int, const char16_t*> presets[] = {
        {kAll, u"Все"}, {kFactory, u"Завод./Биб-ка примесей"}, {kOwn, u"Пользоват."}};
    int row = 0;
    // The order of the presets gives their index, 0 to 2, which OnPreset, SelectLibrarySet and the
    // choice binding below all depend on.
    for (const auto& [id, text] : presets) {
        auto* radio = new QRadioButton(QString::fromStdU16String(text));
        plat::gui::SetControlId(radio, id);
        // Qt would otherwise keep one radio of the group checked, and a stored index of 3 has to
        // show none.
        radio->setAutoExclusive(false);
        const int index = row;
        connect(radio, &QAbstractButton::clicked, this, [this, index] { OnPreset(index); });
        grid->addWidget(radio, row++, 0);
    }
    // Button i stands for entries_[i] and is saved under kKeys[i], so the three orders must agree.
    for (int i = 0; i < 4; ++i) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, kLibraryButtons[i]);
        button->SetCheckStyle(true);
        button->SetIndicatorVisible(true);
        button->setMinimumSize(220, 40);
        connect(button, &QAbstractButton::clicked, this, &CLoadLibView::OnLibrary);
        grid->addWidget(button, i, 1);
    }
    grid->setColumnStretch(2, 1);
    Body()->addLayout(grid);
    count_ = new QLabel;
    plat::gui::SetControlId(count_, kCount);
    Body()->addWidget(count_);
    AddBackAndSave();
    for (int id : {int(kBack), int(kSave)}) plat::gui::FindControl<QWidget>(this, id)->setFont(SetupFont16());

    // The checks show the manager's list in list order; a save writes all four as shown.
    CustomBinding libraries;
    libraries.fill = [this](QWidget&) {
        // The list comes first, since the checks are shown from entries_.
        LoadLibraryList();
        ExchangeLibraryChecks(false);
    };
    libraries.texts = [](const QWidget& page) {
        std::vector<QString> texts;
        for (int id : kLibraryButtons)
            if (auto* button = plat::gui::FindControl<CK73Button>(&page, id))
                texts.push_back(button->IsChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        return texts;
    };
    libraries.write = [this](const QWidget&, const std::vector<bool>&) {
        ExchangeLibraryChecks(true);
        return SaveLibrarySettings();
    };
    libraries.inMode = true;
    libraries.alwaysWritten = true;
    Bind(Binding::Custom(kLibraryButtons[0], std::move(libraries)));
    // The preset: a stored index outside 0..3 reads as 0; 3 shows none and, left so, is kept.
    Bind(Binding::Choice(kAll,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 // Reading the setting also sets selection_, which the enable rule
                                 // below looks at. With no mode or an unreadable value it stays 0;
                                 // a stored 5 becomes 0 and a stored 3 stays 3.
                                 selection_ = 0;
                                 plat::Variant value;
                                 int index = 0;
                                 if (QelPtr<QelMode> mode = Context().CurrentMode();
                                     mode && SUCCEEDED(mode->GetSectionValue(kSection, kSelectKey, &value)) &&
                                     SUCCEEDED(VariantToIntOrUInt(index, value)))
                                     selection_ = index < 0 || index > 3 ? 0 : index;
                                 out = plat::Variant::FromInt(selection_);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 QelPtr<QelMode> mode = Context().CurrentMode();
                                 return mode && SUCCEEDED(mode->SetSectionValue(kSection, kSelectKey, value));
                             }),
                         {{0, kAll}, {1, kFactory}, {2, kOwn}}));
    // The library buttons can be changed by hand only under the third preset; the other two set
    // the checks themselves.
    for (int id : kLibraryButtons) EnableWhen(id, [this] { return selection_ == 2; });
}

// The manager's list is fetched once and then kept, while entries_ is read from it anew on each
// call. Buttons beyond the last entry get an empty text.
void CLoadLibView::LoadLibraryList() {
    entries_.clear();
    if (!list_) {
        if (QelGradeLibraryManager* manager = Context().gradeLibraries) manager->GetGradeLibraryList(list_.Out());
    }
    if (list_) list_->GetEntries(entries_, 0, kAlloyGradeLibraries);
    for (std::size_t i = 0; i < 4; ++i)
        if (auto* button = plat::gui::FindControl<CK73Button>(this, kLibraryButtons[i]))
            button->setText(i < entries_.size() ? QString::fromStdU16String(entries_[i].displayName) : QString());
}

// With save true the buttons are read into entries_, with false they are set from it. Entries
// after the fourth have no button and keep their chosen value.
void CLoadLibView::ExchangeLibraryChecks(bool save) {
    for (std::size_t i = 0; i < 4 && i < entries_.size(); ++i) {
        auto* button = plat::gui::FindControl<CK73Button>(this, kLibraryButtons[i]);
        if (!button) continue;
        if (save)
            entries_[i].chosen = button->IsChecked() ? 1 : 0;
        else
            button->SetChecked(entries_[i].chosen != 0);
    }
}

bool CLoadLibView::EnterPage() {
    for (int id : {int(kAll), int(kFactory), int(kOwn), int(kCount), kLibraryButtons[0], kLibraryButtons[1],
                   kLibraryButtons[2], kLibraryButtons[3]})
        if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setFont(SetupFont16());
    // The fill has to precede the count, which is worked out from the entries it loads. Save stays
    // disabled until Modified is called.
    Bindings().Fill();
    UpdateCountText();
    plat::gui::FindControl<QWidget>(this, kSave)->setEnabled(false);
    modified_ = false;
    return true;
}

// Index 0 chooses every entry and index 1 the factory and tramp libraries. Index 2 changes
// nothing, so the user's own choice starts from the checks already there. The conditional applies
// to the whole chain of "or" terms.
void CLoadLibView::SelectLibrarySet(int index) {
    selection_ = index;
    if (index == 2) return;
    for (GradeLibraryEntry& e : entries_) e.chosen = index == 0 || e.IsFactoryLibrary() || e.kind == kTrampLibrary ? 1 : 0;
}

// Hands the checks to the manager's list and returns the number used as the grade count, or 0
// without a list. This happens on each change, not just on a save.
int CLoadLibView::ApplyLibrarySelection() { return list_ ? list_->ApplyChecks(entries_, 1) : 0; }

// Just 1 takes the singular; 0 takes the plural like the larger counts.
QString CLoadLibView::Noun(int count) const {
    return QString::fromStdU16String(Context().String(count == 1 ? kOneGrade : kGrades));
}

// The format takes the noun before the number. The count is returned so that OnSave can decide on
// its warning without working it out again.
int CLoadLibView::UpdateCountText() {
    const int count = ApplyLibrarySelection();
    count_->setText(QString::fromStdU16String(
        plat::Format(Context().String(kCountText).c_str(), Noun(count).toStdU16String().c_str(), count)));
    return count;
}

// The binding sets the preset's radio alone and enables the library buttons by it after this.
void CLoadLibView::OnPreset(int index) {
    // The buttons are read first because the third preset leaves entries_ as it finds them; the
    // last exchange then shows the new set.
    ExchangeLibraryChecks(true);
    SelectLibrarySet(index);
    ExchangeLibraryChecks(false);
    Modified();
}

void CLoadLibView::OnLibrary() {
    ExchangeLibraryChecks(true);
    Modified();
}

// Follows every user change, after entries_ has been brought up to date, since the count is taken
// from there.
void CLoadLibView::Modified() {
    UpdateCountText();
    modified_ = true;
    plat::gui::FindControl<QWidget>(this, kSave)->setEnabled(true);
}

// The four library flags; the preset's index is its own binding's, and the set saves the mode once.
bool CLoadLibView::SaveLibrarySettings() {
    QelPtr<QelMode> mode = Context().CurrentMode();
    if (!mode) return false;
    // With fewer than four libraries a missing slot is written as not in use.
    bool written = true;
    for (std::size_t i = 0; i < 4; ++i)
        written = SUCCEEDED(mode->SetSectionValue(kSection, kKeys[i],
                                                  plat::Variant::FromInt(i < entries_.size() ? entries_[i].chosen : 0))) &&
                  written;
    return written;
}

// Saves, returns to the hub page and then notifies the engine. A refused warning or a failed save
// stops before that, with modified_ still set and the page in place.
void CLoadLibView::OnSave() {
    ExchangeLibraryChecks(true);
    const int count = UpdateCountText();
    // With 0 grades the warning uses the text for none; with 7 it uses the "only" text with the
    // number 7 put in.
    if (count <= kAskUpTo) {
        const std::u16string quantity =
            count == 0 ? Context().String(kNone) : plat::Format(Context().String(kOnly).c_str(), count);
        const std::u16string text = plat::Format(Context().String(kWarning).c_str(), quantity.c_str(),
                                                 Noun(count).toStdU16String().c_str());
        if (Context().Ask(this, text, {}, plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) != plat::gui::IDYES) return;
    }
    if (!Bindings().Save()) return;
    modified_ = false;
    if (m_pContainer) m_pContainer->ShowPage(kHubPage, true);
    // Sent only after the settings have been stored. Without an engine the save still holds.
    if (QelEngine* engine = Context().Engine()) {
        DataRecord record;
        record.kind = 16;
        engine->SendRecord(&record);
    }
}

// A page unchanged since it was entered or last saved leaves without a question. Answering Yes
// runs OnSave, which may ask again when ten or fewer grades are chosen.
void CLoadLibView::OnBack() {
    if (modified_) {
        ExchangeLibraryChecks(true);
        if (Context().Ask(this, Context().String(kSaveQuestion), {}, plat::gui::MB_YESNO) == plat::gui::IDYES) OnSave();
    }
    if (m_pContainer) m_pContainer->ShowPage(kHubPage, true);
}
