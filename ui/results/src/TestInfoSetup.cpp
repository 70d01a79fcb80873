// Test-information field setup page.
#include "results/TestInfoSetup.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "results/PromptEdit.h"
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Edits which test-information fields are in use and, for the selected one, its type, name,
// auto-increment step or list of entries. The bindings address whichever field the field combo has
// selected at that moment, so changing the field means saving the page for shownField_ first and
// then letting LoadSelectedField refill it. Reads and writes go through mode_, which RefreshPage
// takes on entry before it lists the used fields. SaveField deletes a used field's user settings
// and writes them again from the controls, so it must run while the controls still show that
// field.
constexpr const char16_t* kSection = u"res_test_info";
constexpr const char16_t* kColumnSection = u"file_export_customizations_col_order";
// Fields 1..16 own export columns 39..54.
constexpr int kFirstColumn = 38;
constexpr int kTextType = 0;

std::u16string Key(const char16_t* format, int n, int k = 0) { return plat::Format(format, n, k); }
// Field 1 gives Col39_Name and field 16 gives Col54_Name.
std::u16string ColumnKey(int n) { return Key(u"Col%d_Name", n + kFirstColumn); }

} // namespace

CTestInfoSetup::CTestInfoSetup(const PageContext& context, QWidget* parent) : CSetupPage(context, kDialogId, parent) {
    setFocusPolicy(Qt::StrongFocus);
    const QFont font = PageFont(16);
    auto* columns = new QHBoxLayout;
    Body()->addLayout(columns, 1);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(4);
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, kUsedButtons[i]);
        b->SetCheckStyle(true);
        b->setText(QString::number(i + 1));
        b->setMinimumSize(54, 36);
        // Four buttons to a row: index 5, the button marked 6, lands in row 1, column 1.
        buttons->addWidget(b, i / 4, i % 4);
        used_[i] = b;
    }
    auto* left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addStretch(1);
    columns->addLayout(left);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(6);
    const auto label = [&](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        if (id) plat::gui::SetControlId(l, id);
        l->setFont(font);
        return l;
    };
    QLabel* fieldLabel = label(0, QStringLiteral("Инфострока"));
    fields_ = new QComboBox(this);
    plat::gui::SetControlId(fields_, kFieldCombo);
    QLabel* typeLabel = label(0, QStringLiteral("Тип"));
    types_ = new QComboBox(this);
    plat::gui::SetControlId(types_, kTypeCombo);
    // Each item carries its type as data, so code reads the type from the item and does not depend
    // on the order in the combo.
    for (const auto& [id, type] : {std::pair{205, kTextType}, std::pair{203, kTestInfoList}, std::pair{464, kTestInfoAutoIncrement}})
        types_->addItem(Q(Context().String(id)), type);
    QLabel* nameLabel = label(kNameLabel, QStringLiteral("Имя"));
    name_ = new CPromptEdit(this);
    plat::gui::SetControlId(name_, kNameEdit);
    name_->SetPrompt(U(nameLabel->text()));
    entryLabel_ = label(kEntryLabel, QStringLiteral("Данные для добавл."));
    entry_ = new CPromptEdit(this);
    plat::gui::SetControlId(entry_, kEntryEdit);
    entry_->SetPrompt(U(entryLabel_->text()));
    step_ = new CPromptEdit(this);
    plat::gui::SetControlId(step_, kStepEdit);
    step_->SetPrompt(Context().String(822));
    step_->hide();
    add_ = new CK73Button(this);
    plat::gui::SetControlId(add_, kAddButton);
    add_->setText(QStringLiteral("Добавить"));
    delete_ = new CK73Button(this);
    plat::gui::SetControlId(delete_, kDeleteButton);
    delete_->setText(QStringLiteral("Удалить"));
    QLabel* listLabel = label(kListLabel, QStringLiteral("Данные"));
    entries_ = new QListWidget(this);
    plat::gui::SetControlId(entries_, kEntryList);
    // The list sorts itself, so an item's row can differ from the order of adding, and entries are
    // stored in sorted order.
    entries_->setSortingEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{fields_, types_, name_, entry_, step_, entries_, add_, delete_})
        w->setFont(font);
    for (CK73Button* b : {add_, delete_}) b->setMinimumHeight(34);

    form->addWidget(fieldLabel, 0, 0);
    form->addWidget(fields_, 0, 1, 1, 2);
    form->addWidget(typeLabel, 1, 0);
    form->addWidget(types_, 1, 1, 1, 2);
    form->addWidget(nameLabel, 2, 0);
    form->addWidget(name_, 2, 1, 1, 2);
    form->addWidget(entryLabel_, 3, 0);
    form->addWidget(entry_, 3, 1, 1, 2);
    // Shares the cell with the entry edit; the ShowWhen rules let the selected type decide which
    // of the two is visible.
    form->addWidget(step_, 3, 1, 1, 2);
    form->addWidget(add_, 4, 1);
    form->addWidget(delete_, 4, 2);
    form->addWidget(listLabel, 5, 0, Qt::AlignTop);
    form->addWidget(entries_, 5, 1, 1, 2);
    form->setRowStretch(5, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(2, 1);
    columns->addLayout(form, 1);

    CK73Button* back = AddButton(kBackButton, QStringLiteral("Назад"));
    // Never shown: the page's focus rests on it.
    save_ = new CK73Button(this);
    plat::gui::SetControlId(save_, kSaveButton);
    save_->setText(QStringLiteral("Сохранить"));
    save_->hide();

    BindFields();
    // After the bindings' own handlers: the Used value is stored when the field combo follows.
    for (int i = 0; i < kTestInfoFieldCount; ++i)
        connect(used_[i], &QAbstractButton::clicked, this, [this, i]() { ToggleField(i); });
    // activated comes from a choice by the user, not from setCurrentIndex. The combo already
    // stands on the new field while the other controls still show the old one, so the old field is
    // saved under shownField_ before the controls are refilled.
    connect(fields_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        SaveField(shownField_);
        LoadSelectedField();
    });
    connect(types_, qOverload<int>(&QComboBox::activated), this, [this](int) { ShowTypeText(); });
    // A step the on-screen keyboard put in is a finished edit, the field never having had the focus.
    connect(step_, &QLineEdit::textChanged, this, [this] {
        if (!step_->hasFocus()) emit step_->editingFinished();
    });
    connect(entry_, &QLineEdit::textChanged, this, [this](const QString&) { UpdateButtons(); });
    connect(entries_, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });
    connect(add_, &QAbstractButton::clicked, this, [this]() { OnAdd(); });
    connect(delete_, &QAbstractButton::clicked, this, [this]() { OnDelete(); });
    connect(back, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->ShowPage(kEntryPage, true);
    });
    connect(save_, &QAbstractButton::clicked, this, [this]() { OnHiddenSave(); });
    // No field is listed yet, so this only brings the controls into their empty state; EnterPage
    // loads the real values.
    LoadSelectedField();
}

// Builds a reference that looks up the selected field on each read and write, so one binding
// serves all fields. With no selection the read returns false, which leaves the binding to its
// default. The format pointer is captured, not the text, so it must outlive the binding, as a
// literal does.
SettingRef CTestInfoSetup::SelectedValue(const char16_t* format, bool text) {
    return SettingRef::FieldOf(
        [this, format, text](plat::Variant& out) {
            const int index = SelectedField();
            if (index < 0) return false;
            const std::u16string key = Key(format, index + 1);
            out = text ? plat::Variant::FromString(ReadText(key)) : plat::Variant::FromInt(ReadInt(key, 0));
            return true;
        },
        [this, format](const plat::Variant& value) {
            const int index = SelectedField();
            // Without a selected field an edit stores nothing.
            if (index < 0) return true;
            WriteSection(index + 1, format, value);
            SaveMode();
            return true;
        });
}

// Joins the controls to the mode's section values. Most bindings store on their own as the user
// edits; the entry list is stored through SaveField by Add and Delete.
void CTestInfoSetup::BindFields() {
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        const int n = i + 1;
        Bind(Binding::Bool(kUsedButtons[i], SettingRef::FieldOf(
                                                [this, n](plat::Variant& out) {
                                                    out = plat::Variant::FromBool(ReadInt(Key(u"Used%d", n), 0) != 0);
                                                    return true;
                                                },
                                                [this, n](const plat::Variant& value) {
                                                    // Starts as false, so a value that cannot be
                                                    // converted stores the field as not used.
                                                    bool on = false;
                                                    FromVariant(value, on);
                                                    WriteSection(n, u"Used%d", plat::Variant::FromInt(on ? 1 : 0));
                                                    SaveMode();
                                                    return true;
                                                }))
                 .WriteAtOnce());
    }
    // The type shown is the stored one: a type the combo does not offer (2) shows no choice and,
    // since loading stores nothing, survives.
    Bind(Binding::Combo(kTypeCombo, SelectedValue(u"Type%d", false),
                        {{kTextType, 0}, {kTestInfoList, 1}, {kTestInfoAutoIncrement, 2}})
             .Default(plat::Variant::FromInt(kTextType))
             .WriteAtOnce());
    // The label names the field's export column too, as it is typed.
    Bind(Binding::Text(kNameEdit, SettingRef::FieldOf(
                                      [this](plat::Variant& out) {
                                          const int index = SelectedField();
                                          if (index < 0) return false;
                                          out = plat::Variant::FromString(ReadText(Key(u"Name%d", index + 1)));
                                          return true;
                                      },
                                      [this](const plat::Variant& value) {
                                          const int index = SelectedField();
                                          if (index < 0 || !mode_) return true;
                                          WriteSection(index + 1, u"Name%d", value);
                                          mode_->SetSectionValue(kColumnSection, ColumnKey(index + 1).c_str(), value);
                                          SaveMode();
                                          return true;
                                      }))
             .WriteAsTyped());
    // A step of 0, or one that is no number, is 1.
    Bind(Binding::Text(kStepEdit, SettingRef::FieldOf(
                                      [this](plat::Variant& out) {
                                          const int index = SelectedField();
                                          if (index < 0 || !mode_) return false;
                                          const int step = mode_->GetAutoIncrementStep(index);
                                          // A stored 0 is shown as 1, in line with what StoreStep
                                          // would store for it.
                                          out = plat::Variant::FromString(plat::Format(u"%d", step == 0 ? 1 : step));
                                          return true;
                                      },
                                      [this](const plat::Variant&) {
                                          // The passed value is ignored: StoreStep reads the edit
                                          // itself, because it may also have to correct the text
                                          // shown there.
                                          if (SelectedField() >= 0) StoreStep(SelectedField());
                                          return true;
                                      }))
             .Default(plat::Variant::FromString(u"1"))
             .WriteAtOnce());
    // A fixed list's entries, stored by Add and Delete.
    CustomBinding entries;
    entries.fill = [this](QWidget&) { ShowEntries(); };
    entries.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        for (int k = 0; k < entries_->count(); ++k) texts.push_back(entries_->item(k)->text());
        return texts;
    };
    entries.write = [this](const QWidget&, const std::vector<bool>&) {
        // Entries have no key of their own to write alone: count, entries and preselected value
        // belong together, so the whole field is saved.
        SaveField(SelectedField());
        return true;
    };
    Bind(Binding::Custom(kEntryList, std::move(entries)));

    // The rules ask for the type each time they are evaluated, so they follow the type combo.
    const auto type = [this] { return SelectedType(); };
    for (int id : {static_cast<int>(kEntryEdit), static_cast<int>(kEntryList), static_cast<int>(kAddButton),
                   static_cast<int>(kDeleteButton), static_cast<int>(kListLabel)})
        ShowWhen(id, [type] { return type() == kTestInfoList; });
    ShowWhen(kEntryLabel, [type] { return type() == kTestInfoList || type() == kTestInfoAutoIncrement; });
    ShowWhen(kStepEdit, [type] { return type() == kTestInfoAutoIncrement; });
}

// The number is padded to two places so that labels compare as text in numeric order: " 9" sorts
// before "10". ToggleField finds its insert position by that comparison.
std::u16string CTestInfoSetup::FieldLabel(int index) { return plat::Format(u"Test Label %2d", index + 1); }

// Returns the field's index from 0, or -1 with no selection. It is taken from the item data
// because the combo lists used fields only: with fields 3 and 5 in use, position 1 stands for
// index 4.
int CTestInfoSetup::SelectedField() const {
    return fields_->currentIndex() < 0 ? -1 : fields_->currentData().toInt();
}

// Returns -1 when the combo shows no choice, which happens for a stored type it does not offer.
int CTestInfoSetup::SelectedType() const {
    return types_->currentIndex() < 0 ? -1 : types_->currentData().toInt();
}

void CTestInfoSetup::TakeMode() {
    mode_ = Context().CurrentMode();
    modeId_ = mode_ ? mode_->GetModeId() : -1;
}

bool CTestInfoSetup::EnterPage() {
    RefreshPage();
    return true;
}

// The order matters: listing reads the Used values from the mode just taken, and loading needs the
// selection that listing makes.
void CTestInfoSetup::RefreshPage() {
    TakeMode();
    ListActiveFields();
    LoadSelectedField();
}

// The fallback is returned for a missing mode, a failed read and a value of another variant type
// alike, so callers cannot tell these apart.
int CTestInfoSetup::ReadInt(const std::u16string& key, int fallback) {
    plat::Variant v = plat::Variant::FromInt(fallback);
    if (!mode_ || FAILED(mode_->GetSectionValue(kSection, key.c_str(), &v)) || v.vt != plat::VT_I4) return fallback;
    return v.lVal;
}

// Gives an empty text for a missing mode, a failed read or a value that is not a string. The view
// refers to v's buffer, so the text is copied before v goes.
std::u16string CTestInfoSetup::ReadText(const std::u16string& key) {
    plat::Variant v = plat::Variant::FromString(u"");
    if (!mode_ || FAILED(mode_->GetSectionValue(kSection, key.c_str(), &v)) || v.vt != plat::VT_BSTR) return {};
    return std::u16string(plat::BstrView(v.bstrVal));
}

// Sets the value in the mode without saving it; SaveMode has to follow. k matters only to formats
// with a second placeholder.
void CTestInfoSetup::WriteSection(int n, const char16_t* format, plat::Variant value, int k) {
    if (mode_) mode_->SetSectionValue(kSection, Key(format, n, k).c_str(), std::move(value));
}

void CTestInfoSetup::SaveMode() {
    if (mode_) mode_->Save();
}

void CTestInfoSetup::hideEvent(QHideEvent* event) {
    CSetupPage::hideEvent(event);
    TakeMode();
}

void CTestInfoSetup::focusInEvent(QFocusEvent* event) {
    CSetupPage::focusInEvent(event);
    save_->setFocus();
}

void CTestInfoSetup::ListActiveFields() {
    fields_->clear();
    for (int i = 0; i < kTestInfoFieldCount; ++i)
        if (ReadInt(Key(u"Used%d", i + 1), 0) != 0) fields_->addItem(Q(FieldLabel(i)), i);
    // Selects the last used field. With none in use this is -1, which means no selection.
    fields_->setCurrentIndex(fields_->count() - 1);
}

// Runs after a button has changed state, so IsChecked already gives the new one. Switching on
// inserts the field in order and selects it; switching off removes it and, if it was selected,
// moves the selection on.
void CTestInfoSetup::ToggleField(int index) {
    if (index < 0 || index >= kTestInfoFieldCount) return;
    const bool on = used_[index]->IsChecked();
    const QString label = Q(FieldLabel(index));
    int removedAt = -1;
    if (on) {
        int at = fields_->findText(label);
        if (at < 0) {
            // Finds the first label that sorts after the new one: with fields 2 and 7 listed,
            // field 5 goes in at position 1.
            at = 0;
            while (at < fields_->count() && fields_->itemText(at) < label) ++at;
            fields_->insertItem(at, label, index);
        }
        fields_->setCurrentIndex(at);
    } else if (const int at = fields_->findText(label); at >= 0) {
        // The field that moves into its place is chosen below, not the combo's neighbour.
        const bool wasSelected = at == fields_->currentIndex();
        fields_->removeItem(at);
        if (wasSelected) fields_->setCurrentIndex(-1);
        removedAt = at;
    }
    // Of fields 1, 3 and 5, removing the selected 3 at position 1 selects 5, now at position 1.
    // Removing the selected 5 at position 2 leaves a count of 2, so the choice goes to position 0,
    // field 1.
    if (fields_->currentIndex() < 0 && fields_->count() > 0)
        fields_->setCurrentIndex(removedAt < 0 || removedAt == fields_->count() ? 0 : removedAt);
    LoadSelectedField();
    // Saved only after loading, because SaveField stores what the controls show and they must show
    // this field by then.
    if (on) SaveField(index);
}

// Refills the page for the selected field. shownField_ records whose values the controls hold, for
// the save that precedes the next change. The type text and the buttons come last because they
// depend on the type, entry and list contents set before them.
void CTestInfoSetup::LoadSelectedField() {
    shownField_ = SelectedField();
    entry_->clear();
    Bindings().Fill();
    ShowTypeText();
    UpdateButtons();
}

// Fills the list from the stored field, judging by the stored type and not by the combo, so a type
// other than list leaves it empty.
void CTestInfoSetup::ShowEntries() {
    entries_->clear();
    const int index = SelectedField();
    if (index < 0) return;
    const int n = index + 1;
    if (ReadInt(Key(u"Type%d", n), kTextType) != kTestInfoList) return;
    const int total = ReadInt(Key(u"Data%d_Total", n), 0);
    for (int k = 1; k <= total; ++k) entries_->addItem(Q(ReadText(Key(u"Data%d_Sub%d", n, k))));
    // The preselected entry stays selected, so a save keeps it.
    const QList<QListWidgetItem*> preselected = entries_->findItems(Q(ReadText(Key(u"Data%d", n))), Qt::MatchExactly);
    // With equal entries the first match is taken. If none matches, no entry is selected and
    // Delete stays disabled.
    if (!preselected.isEmpty()) entries_->setCurrentItem(preselected.front());
}

void CTestInfoSetup::ShowTypeText() {
    entryLabel_->setText(Q(Context().String(SelectedType() == kTestInfoAutoIncrement ? 822 : 821)));
}

void CTestInfoSetup::UpdateButtons() {
    // An entry of spaces alone does not enable Add.
    add_->setEnabled(!entry_->text().trimmed().isEmpty());
    delete_->setEnabled(entries_->currentRow() >= 0);
}

// Stores the step typed into the edit and corrects the edit where needed. "0", "abc" and
// 3000000000, which does not fit 32 bits, all become 1; a negative number such as -5 is kept.
void CTestInfoSetup::StoreStep(int index) {
    long long step = 0;
    if (!plat::ParseInt(plat::Trim(U(step_->text())), step) || step < INT32_MIN || step > INT32_MAX) step = 0;
    if (step == 0) {
        step = 1;
        // This can lead back here through the edit's textChanged handler; the text is then 1,
        // which needs no correction, so it ends there.
        step_->setText(QStringLiteral("1"));
    }
    if (!mode_) return;
    mode_->SetAutoIncrementStep(index, static_cast<int>(step));
    SaveMode();
}

// Stores the page's controls under the given field; a negative index goes over all fields. Type,
// name and entries come from the controls, not from the index, so the caller must pass the field
// that is on show.
void CTestInfoSetup::SaveField(int index) {
    if (!mode_) return;
    const int first = index < 0 ? 0 : index, last = index < 0 ? kTestInfoFieldCount - 1 : index;
    for (int i = first; i <= last && i < kTestInfoFieldCount; ++i) {
        const int n = i + 1;
        if (!used_[i]->IsChecked()) {
            // Only the Used value changes. Name, type and entries stay stored, so they come back
            // when the field is switched on again.
            WriteSection(n, u"Used%d", plat::Variant::FromInt(0));
            continue;
        }
        if (QelSystem* system = Context().system) {
            // The old count is read before the delete below removes it. The loop needs it to reach
            // each old entry: with 5 stored and 3 left in the list, Sub4 and Sub5 would otherwise
            // remain.
            const int total = ReadInt(Key(u"Data%d_Total", n), 0);
            for (const char16_t* format : {u"Used%d", u"Data%d_Total"}) system->DeleteSetting(u"user", kSection, Key(format, n).c_str());
            for (int k = 1; k <= total; ++k) system->DeleteSetting(u"user", kSection, Key(u"Data%d_Sub%d", n, k).c_str());
            for (const char16_t* format : {u"Data%d", u"Name%d", u"Type%d"}) system->DeleteSetting(u"user", kSection, Key(format, n).c_str());
            system->DeleteSetting(u"user", kColumnSection, ColumnKey(n).c_str());
        }
        const int type = SelectedType();
        const std::u16string label = U(name_->text());
        // A type the combo does not offer is left as stored.
        if (type < 0) continue;
        WriteSection(n, u"Used%d", plat::Variant::FromInt(1));
        WriteSection(n, u"Type%d", plat::Variant::FromInt(type));
        WriteSection(n, u"Name%d", plat::Variant::FromString(label));
        // Keeps the export column's name equal to the field's name.
        mode_->SetSectionValue(kColumnSection, ColumnKey(n).c_str(), plat::Variant::FromString(label));
        if (type == kTestInfoAutoIncrement) StoreStep(i);
        if (type == kTestInfoList) {
            WriteSection(n, u"Data%d_Total", plat::Variant::FromInt(entries_->count()));
            for (int k = 0; k < entries_->count(); ++k)
                WriteSection(n, u"Data%d_Sub%d", plat::Variant::FromString(U(entries_->item(k)->text())), k + 1);
            // The selected entry becomes the field's value, which the entry page then preselects.
            // Without a selection it is the first entry, and for an empty list an empty text.
            const QListWidgetItem* chosen = entries_->currentItem() ? entries_->currentItem() : entries_->item(0);
            WriteSection(n, u"Data%d", plat::Variant::FromString(chosen ? U(chosen->text()) : std::u16string()));
        }
    }
    SaveMode();
}

// Adds the text as an entry and stores the field at once.
void CTestInfoSetup::OnAdd() {
    const QString text = entry_->text();
    if (!text.isEmpty()) {
        auto* item = new QListWidgetItem(text);
        entries_->addItem(item);
        // Selects by item because sorting may have put it in any row. Being selected, the new
        // entry is also stored as the preselected value.
        entries_->setCurrentItem(item);
    }
    SaveField(SelectedField());
    entry_->clear();
    UpdateButtons();
}

void CTestInfoSetup::OnDelete() {
    const int row = entries_->currentRow();
    if (row >= 0) {
        // takeItem hands ownership to the caller, so the item has to be deleted here.
        delete entries_->takeItem(row);
        // The selection stays on the same row, or moves up from the end: deleting row 3 of 4
        // leaves 3 entries and selects row 2. The save below stores that entry as the preselected
        // one.
        if (entries_->count() > 0) entries_->setCurrentRow(std::min(row, entries_->count() - 1));
    }
    SaveField(SelectedField());
    UpdateButtons();
}

void CTestInfoSetup::OnHiddenSave() {
    if (!mode_) return;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        const int n = i + 1;
        const bool on = used_[i]->IsChecked();
        mode_->SetSettingInt(u"user", kSection, Key(u"Used%d", n).c_str(), on ? 1 : 0);
        mode_->SetSettingInt(u"user", kSection, Key(u"Type%d", n).c_str(), 0);
        mode_->SetSettingText(u"user", kSection, Key(u"Name%d", n).c_str(), u"");
        if (!on) mode_->SetSettingText(u"user", kSection, Key(u"Data%d", n).c_str(), u"");
    }
}
