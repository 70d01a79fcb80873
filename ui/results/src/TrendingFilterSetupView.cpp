// The trend filter setup page.
#include "results/TrendingFilterSetupView.h"
#include "pages/PageText.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/TrendPages.h"
#include <QCheckBox>
#include <QComboBox>
#include "pages/PageMakers.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int kAllString = 228;
// Serves as a format text: FillChoices puts the numbers 1 to 8 into it.
constexpr int kTestNameString = 738;
constexpr int kSaveQuestion = 739;
constexpr int kNotUsedString = 740;
constexpr int kSaveExportQuestion = 741;
constexpr int kSetupPage = 43;


// The date part of a stored "%Y/%m/%d H:M:S" text; invalid when it is none.
QDate StoredDate(const std::u16string& text) {
    const QString date = Q(text).trimmed().section(QLatin1Char(' '), 0, 0);
    return QDate::fromString(date, QStringLiteral("yyyy/M/d"));
}

// False covers a null set, a missing name and a value that has no text form, so callers can treat
// all three as "not stored".
bool ValueText(QelNamedValueSet* values, const char16_t* name, std::u16string& out) {
    plat::Variant v;
    return values && values->GetValue(name, &v) >= 0 && v.ToString(out);
}
} // namespace

// Builds the widgets and connections only; the combos stay empty until EnterPage fills them. The
// grid uses row 0 for the template, 1 for the mode, 2 and 3 for the conditions and 4 for the
// dates.
CTrendingFilterSetupView::CTrendingFilterSetupView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent), defaultStart_(2007, 1, 1), defaultEnd_(QDate::currentDate()) {
    auto* title = new QLabel(QStringLiteral("Настр.актуал.фильтра"));
    title->setFont(SetupFont18());
    Body()->addWidget(title);
    auto* grid = new QGridLayout;
    const auto label = [](int id, const QString& text) { return MakePageLabel(id, text, SetupFont16()); };
    const auto combo = [](int id) { return MakePageCombo(id, SetupFont16()); };
    const auto button = [this](int id, const QString& text) { return MakePageButton(this, id, text, SetupFont16()); };
    filters_ = combo(kFilterCombo);
    filters_->setMinimumWidth(260);
    auto* add = button(kAdd, QStringLiteral("+"));
    delete_ = button(kDelete, QStringLiteral("-"));
    auto* top = new QHBoxLayout;
    top->addWidget(filters_, 1);
    top->addWidget(add);
    top->addWidget(delete_);
    grid->addWidget(label(1097, QStringLiteral("Шаблон")), 0, 0);
    grid->addLayout(top, 0, 1, 1, 3);

    QLabel* modeLabel = label(1098, QStringLiteral("Режим"));
    mode_ = combo(kModeCombo);
    grid->addWidget(modeLabel, 1, 0);
    grid->addWidget(mode_, 1, 1, 1, 3);
    // settings_ collects what ShowFilterSettings hides when there is no filter. The template combo
    // and the add button stay out of it, so a first filter can still be created.
    settings_ = {modeLabel, mode_, delete_};

    const int conditionIds[] = {kCondition1, kCondition2}, textIds[] = {kText1, kText2};
    for (int i = 0; i < 2; ++i) {
        QLabel* l = label(1100 + i, QStringLiteral("Условие %1").arg(i + 1));
        conditions_[i] = combo(conditionIds[i]);
        auto* equals = new QLabel(QStringLiteral("="));
        equals->setFont(SetupFont16());
        texts_[i] = CreateEditField(this, QStringLiteral("Условие %1").arg(i + 1).toStdU16String());
        plat::gui::SetControlId(texts_[i], textIds[i]);
        texts_[i]->setFont(SetupFont16());
        grid->addWidget(l, 2 + i, 0);
        grid->addWidget(conditions_[i], 2 + i, 1);
        grid->addWidget(equals, 2 + i, 2);
        grid->addWidget(texts_[i], 2 + i, 3);
        settings_.insert(settings_.end(), {l, conditions_[i], equals, texts_[i]});
        // currentIndexChanged also fires when code changes the combo, which is why
        // OnConditionChanged tests filling_. The row number is captured by value because the loop
        // variable is gone when the signal arrives.
        connect(conditions_[i], &QComboBox::currentIndexChanged, this, [this, i]() { OnConditionChanged(i); });
        // textEdited fires only for typing, not for setText, so this connection needs no filling_
        // test.
        connect(texts_[i], &QLineEdit::textEdited, this, [this]() { Modified(); });
    }
    // Builds one check box with its date field. The box switches the field on and off, and a
    // change in either marks the page modified unless the page itself is filling them.
    const auto picker = [&](int id, int checkId) {
        auto* on = new QCheckBox;
        plat::gui::SetControlId(on, checkId);
        QDateEdit* edit = page::DatePicker(id);
        connect(on, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        connect(on, &QCheckBox::toggled, this, [this]() {
            if (!filling_) Modified();
        });
        connect(edit, &QDateEdit::dateChanged, this, [this]() {
            if (!filling_) Modified();
        });
        return std::make_pair(on, edit);
    };
    std::tie(startOn_, start_) = picker(kStartDate, kStartOn);
    std::tie(endOn_, end_) = picker(kEndDate, kEndOn);
    QLabel* from = label(1102, QStringLiteral("От"));
    QLabel* to = label(1103, QStringLiteral("до"));
    auto* dates = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{startOn_, start_, to, endOn_, end_}) dates->addWidget(w);
    dates->addStretch(1);
    grid->addWidget(from, 4, 0);
    grid->addLayout(dates, 4, 1, 1, 3);
    // Both dates and their check boxes join the hidden group, so a new widget in this row has to
    // be added here as well.
    settings_.insert(settings_.end(), {from, to, startOn_, start_, endOn_, end_});
    // The two ID fields are never placed in the grid and stay hidden; LoadValues keeps the stored
    // ID texts in them.
    startId_ = new QLineEdit(this);
    plat::gui::SetControlId(startId_, kStartId);
    endId_ = new QLineEdit(this);
    plat::gui::SetControlId(endId_, kEndId);
    startId_->hide();
    endId_->hide();
    grid->setColumnStretch(3, 1);
    Body()->addLayout(grid);

    connect(mode_, &QComboBox::currentIndexChanged, this, [this]() {
        if (!filling_) Modified();
    });
    // activated reports user choices only. Code that selects a filter has to set current_ and call
    // LoadValues itself, as RefreshFilters and OnAdd do.
    connect(filters_, &QComboBox::activated, this, &CTrendingFilterSetupView::OnFilterChanged);
    connect(add, &QAbstractButton::clicked, this, &CTrendingFilterSetupView::OnAdd);
    connect(delete_, &QAbstractButton::clicked, this, &CTrendingFilterSetupView::OnDelete);
    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this,
            &CTrendingFilterSetupView::OnBack);
    connect(AddButton(kSave, QStringLiteral("Сохр.")), &QAbstractButton::clicked, this,
            &CTrendingFilterSetupView::OnSave);
}

// The filter set is fetched once and kept for later visits. FillChoices must come before
// RefreshFilters, because LoadValues selects entries that have to be in the mode and condition
// combos already.
bool CTrendingFilterSetupView::EnterPage() {
    if (!set_ && Context().system) Context().system->GetTrendFilterTemplates(set_.Out());
    FillChoices();
    RefreshFilters();
    startId_->hide();
    endId_->hide();
    return true;
}

void CTrendingFilterSetupView::FillChoices() {
    // Clearing and refilling the combos and changing the date range emit change signals; the flag
    // keeps them from marking the page as modified.
    filling_ = true;
    mode_->clear();
    // The data value -1 stands for "no restriction": SaveValues stores a mode only when its data
    // is 0 or more.
    mode_->addItem(Q(Context().String(kAllString)), -1);
    QelSystem* system = Context().system;
    std::vector<ResultModeEntry> modes;
    // Without a system, a ready database or a readable mode list, the combo offers just the entry
    // for all modes.
    if (system && system->IsDatabaseReady() && system->GetResultModeList(modes) >= 0)
        for (const ResultModeEntry& m : modes)
            mode_->addItem(Q(Context().modeManager ? Context().modeManager->GetModeName(m.modeId) : m.name), m.modeId);
    for (QComboBox* c : conditions_) {
        c->clear();
        c->addItem(Q(Context().String(kNotUsedString)), -1);
        // The unused entry sits at index 0, so the entry for test name k has both index k and data
        // k.
        for (int k = 1; k <= 8; ++k) c->addItem(Q(plat::Format(Context().String(kTestNameString).c_str(), k)), k);
    }
    // Taken anew on each entry, since the page object can outlive the day on which it was
    // constructed.
    defaultEnd_ = QDate::currentDate();
    for (QDateEdit* picker : {start_, end_}) picker->setDateRange(defaultStart_, defaultEnd_);
    filling_ = false;
}

// Rebuilds the combo from the filter set and selects the first filter. Unsaved field contents are
// dropped, because modified_ is cleared and the fields are loaded again or hidden.
void CTrendingFilterSetupView::RefreshFilters() {
    QelPtr<QelCollection> list;
    if (set_) set_->GetList(list.Out());
    // The combo is emptied before listed_ releases its references, so no entry is left pointing at
    // an object that may be gone.
    filters_->clear();
    listed_.clear();
    current_ = {};
    for (auto& [object, name] : NamedItems(list.Get())) {
        AddComboObject(*filters_, name, object.Get());
        listed_.push_back(object);
    }
    if (listed_.empty()) {
        // The placeholder carries no object and current_ stays null, which makes SaveValues return
        // without doing anything.
        filters_->addItem(QStringLiteral("NONE"));
        filters_->setCurrentIndex(0);
        ShowFilterSettings(false);
        modified_ = false;
        return;
    }
    filters_->setCurrentIndex(0);
    // The cast is unchecked and relies on this combo holding nothing but filters from set_.
    current_ = QelPtr<QelTrendFilter>::Share(static_cast<QelTrendFilter*>(ComboObject(*filters_, 0)));
    LoadValues();
    ShowFilterSettings(true);
    modified_ = false;
}

// Shows the values of current_ in the fields. With a null current_ every lookup fails, so the
// dates go to their defaults unchecked, the mode to its first entry and both conditions to unused.
void CTrendingFilterSetupView::LoadValues() {
    filling_ = true;
    QelPtr<QelNamedValueSet> values;
    if (current_) current_->GetValues(values.Out());
    const auto date = [&](const char16_t* key, const char16_t* idKey, const QDate& fallback, QDateEdit* picker,
                          QCheckBox* on, QLineEdit* id) {
        std::u16string text;
        if (ValueText(values.Get(), key, text)) {
            const QDate d = StoredDate(text);
            // A stored date that cannot be parsed still counts as set: the box is checked and the
            // field shows the fallback.
            picker->setDate(d.isValid() ? d : fallback);
            on->setChecked(true);
            std::u16string idText;
            id->setText(ValueText(values.Get(), idKey, idText) ? Q(idText) : QString());
        } else {
            picker->setDate(fallback);
            on->setChecked(false);
            id->clear();
        }
        // toggled is not emitted when the box already had this state, so the field is enabled or
        // disabled explicitly.
        picker->setEnabled(on->isChecked());
    };
    date(u"EndDate", u"EndDateID", defaultEnd_, end_, endOn_, endId_);
    date(u"StartDate", u"StartDateID", defaultStart_, start_, startOn_, startId_);

    std::u16string modeName = Context().String(kAllString), modeText;
    int modeId = 0;
    if (ValueText(values.Get(), u"Mode", modeText) && plat::Variant::FromString(modeText).ToInt(modeId))
        modeName = Context().modeManager ? Context().modeManager->GetModeName(modeId) : std::u16string();
    const int modeIndex = mode_->findText(Q(modeName), Qt::MatchExactly);
    mode_->setCurrentIndex(modeIndex >= 0 ? modeIndex : 0);

    for (int i = 0; i < 2; ++i) {
        conditions_[i]->setCurrentIndex(0);
        texts_[i]->clear();
        // Must be done by hand, because OnConditionChanged returns early while filling_ is set.
        texts_[i]->setEnabled(false);
    }
    int next = 0;
    // Stored conditions go to the rows in the order of their numbers, not by the row they were
    // entered in. With Info5 and Info3 stored, row 0 shows 3 and row 1 shows 5. The search ends
    // once both rows are taken.
    for (int k = 1; k <= 8 && next < 2; ++k) {
        std::u16string text;
        if (!ValueText(values.Get(), plat::Format(u"Info%d", k).c_str(), text)) continue;
        conditions_[next]->setCurrentIndex(conditions_[next]->findData(k));
        texts_[next]->setEnabled(true);
        texts_[next]->setText(Q(text));
        ++next;
    }
    filling_ = false;
    modified_ = false;
}

// Builds a fresh value set from the fields and hands it to current_ in one call. If the set cannot
// be created, the filter keeps its old values. modified_ is left as it is, so callers clear it
// themselves or through LoadValues.
void CTrendingFilterSetupView::SaveValues() {
    if (!current_) return;
    QelObject* created = nullptr;
    if (CreateObjectById(kQelNamedValueSetId, &created) < 0 || !created) return;
    // Adopt is used here, not Share, because the creating call already handed over a reference.
    auto values = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(created));
    const auto add = [&](const std::u16string& name, const std::u16string& value) {
        values->Add(name.c_str(), plat::Variant::FromString(value));
    };
    const int mode = mode_->currentData().toInt();
    // An unrestricted mode is expressed by leaving Mode out; LoadValues shows a missing Mode as
    // the entry for all.
    if (mode >= 0) add(u"Mode", plat::Format(u"%d", mode));
    for (int i = 0; i < 2; ++i) {
        const int k = conditions_[i]->currentData().toInt();
        // A chosen condition is stored even when its text is empty, so it comes back as chosen on
        // the next load.
        if (k >= 0) add(plat::Format(u"Info%d", k), texts_[i]->text().toStdU16String());
    }
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")).toStdU16String(); };
    // The end date gets the last second of its day and the start date the first, so 5 March 2024
    // ends at "2024/03/05 23:59:59". StoredDate cuts the time off again. An unchecked date is left
    // out of the set.
    if (endOn_->isChecked()) add(u"EndDate", day(end_->date()) + u" 23:59:59");
    if (startOn_->isChecked()) add(u"StartDate", day(start_->date()) + u" 0:0:0");
    current_->SetValues(values.Get());
}

void CTrendingFilterSetupView::ShowFilterSettings(bool show) {
    for (QWidget* w : settings_) w->setVisible(show);
}

void CTrendingFilterSetupView::OnConditionChanged(int which) {
    if (filling_) return;
    // Covers the unused entry with -1 and also a combo without a selection, whose empty data
    // converts to 0.
    if (conditions_[which]->currentData().toInt() <= 0) {
        texts_[which]->clear();
        texts_[which]->setEnabled(false);
    } else {
        texts_[which]->setEnabled(true);
    }
    Modified();
}

// SaveValues has to run before current_ changes, since it writes the fields into whatever filter
// current_ holds.
void CTrendingFilterSetupView::OnFilterChanged(int index) {
    if (modified_) {
        const int answer = AskSaveChanges(Context(), this, kSaveQuestion);
        if (answer == plat::gui::IDCANCEL) return;
        if (answer == plat::gui::IDYES) SaveValues();
    }
    current_ = QelPtr<QelTrendFilter>::Share(static_cast<QelTrendFilter*>(ComboObject(*filters_, index)));
    LoadValues();
}

void CTrendingFilterSetupView::OnAdd() {
    if (modified_) {
        const int answer = AskSaveChanges(Context(), this, kSaveExportQuestion);
        if (answer == plat::gui::IDCANCEL) return;
        if (answer == plat::gui::IDYES) SaveValues();
    }
    std::u16string name;
    if (!set_ || !AskNewTemplateName(Context(), this, *filters_, name)) return;
    QelPtr<QelTrendFilter> created;
    if (set_->Create(name.c_str(), created.Out()) < 0 || !created) return;
    // Removes the NONE placeholder. The test has to precede AddListedObject, which makes listed_
    // non-empty.
    if (listed_.empty()) filters_->clear();
    current_ = created;
    AddListedObject(*filters_, listed_, name, created.Get());
    ShowFilterSettings(true);
    // Needs current_ to be the new filter already; it replaces the previous filter's field
    // contents and clears modified_.
    LoadValues();
}

// With no set or no current filter the lambda returns E_POINTER, which AskAndDelete handles as a
// failed deletion. RefreshFilters then reselects the first remaining filter or shows the
// placeholder.
void CTrendingFilterSetupView::OnDelete() {
    if (!AskAndDelete(Context(), this, [this] { return set_ && current_ ? set_->Delete(current_.Get()) : plat::E_POINTER; }))
        return;
    RefreshFilters();
}

// Puts the values into the filter object only; the Commit call on the filter set is made in
// CTrendingSetupView::OnSave.
void CTrendingFilterSetupView::OnSave() {
    if (modified_) SaveValues();
    modified_ = false;
    if (m_pContainer) m_pContainer->ShowPage(kSetupPage, true);
}

// Does not call SaveValues, so pending field contents do not reach the filter, and the next
// EnterPage loads the fields again.
void CTrendingFilterSetupView::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kSetupPage, true);
}
