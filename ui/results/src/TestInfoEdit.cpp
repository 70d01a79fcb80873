// Test-information entry page and its CSV import of field definitions.
#include "results/TestInfoEdit.h"
#include "pages/PageText.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/PromptEdit.h"
#include "results/RowFields.h"
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shows the test-information fields as a form that edits either the next test or one stored
// result, and imports field definitions from a CSV file. bound_ decides which: List hands out the
// item list of the stored result or of the current mode, ShowFields fills the widgets from it, and
// WriteFields puts changes back in the same place. Both run as callbacks of one binding that
// covers the whole form. Showing or hiding the page drops the bound result, so SetResult has to
// follow the show. An import replaces the definitions in the mode and then refills the form.
constexpr const char16_t* kSection = u"res_test_info";

// A format with one placeholder ignores k: Data%d with 3 gives Data3, and Data%d_Sub%d with 3 and
// 2 gives Data3_Sub2.
std::u16string Key(const char16_t* format, int n, int k = 0) { return plat::Format(format, n, k); }

// The size test comes first so that a text shorter than the prefix cannot match on the part it
// has. An empty prefix matches any text.
bool BeginsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && plat::CompareNoCase(std::u16string_view(text).substr(0, prefix.size()), prefix) == 0;
}

// Returns an empty pointer when the list has no object at the index or the object is of another
// type; the loops over the fields take that as the end of the list.
QelPtr<QelTestInfoItem> ItemAt(QelTestInfoList* list, int index) {
    plat::IUnknown* unknown = nullptr;
    if (FAILED(GetItemObject(list, index, &unknown)) || !unknown) return {};
    // held releases the reference the call handed out, while Share below takes one of its own for
    // the caller.
    auto held = QelPtr<plat::IUnknown>::Adopt(unknown);
    auto* item = dynamic_cast<QelTestInfoItem*>(unknown);
    return item ? QelPtr<QelTestInfoItem>::Share(item) : QelPtr<QelTestInfoItem>();
}

// Tied to scope, so that each return of the import, early ones included, restores the cursor.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds the widgets once for all fields and decides nothing about their content: what each field
// shows is settled by ShowFields at each fill.
CTestInfoEdit::CTestInfoEdit(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    title_ = new QLabel(this);
    plat::gui::SetControlId(title_, kTitle);
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    const QFont font = PageFont(16);
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        // Eight fields to a column pair: index 9 lands in row 1, with its label in grid column 2
        // and its value in column 3.
        const int row = i % 8, column = (i / 8) * 2;
        labels_[i] = new CPromptEdit(this);
        plat::gui::SetControlId(labels_[i], kLabelEdits[i]);
        labels_[i]->SetKeyboard(false);
        values_[i] = new CPromptEdit(this);
        plat::gui::SetControlId(values_[i], kValueEdits[i]);
        combos_[i] = new QComboBox(this);
        plat::gui::SetControlId(combos_[i], kFirstListCombo + i);
        combos_[i]->setEditable(false);
        combos_[i]->hide();
        for (QWidget* w : {static_cast<QWidget*>(labels_[i]), static_cast<QWidget*>(values_[i]),
                           static_cast<QWidget*>(combos_[i])})
            w->setFont(font);
        grid->addWidget(labels_[i], row, column);
        grid->addWidget(values_[i], row, column + 1);
        // Shares the cell with the value edit; ShowFields shows one of the two and hides the
        // other.
        grid->addWidget(combos_[i], row, column + 1);
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 3);
    layout->addLayout(grid);

    inactiveNote_ = new QLabel(QStringLiteral("Инфострока не активна. Настроить"), this);
    plat::gui::SetControlId(inactiveNote_, kInactiveNote);
    inactiveNote_->hide();
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](int id, const QString& text) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, id);
        b->setText(text);
        b->setMinimumHeight(36);
        buttons->addWidget(b);
        return b;
    };
    save_ = button(kSaveButton, QStringLiteral("Сохранить"));
    configure_ = button(kConfigureButton, QStringLiteral("Настроить…"));
    importButton_ = button(kImportButton, QStringLiteral("Import"));
    back_ = button(kBackButton, QStringLiteral("Назад"));
    layout->addLayout(buttons);

    store_ = std::make_unique<ServiceSettingStore>(context_);
    fields_ = std::make_unique<BindingSet>(*this, *store_, context_);
    // One custom binding stands for the whole form and hangs on the first value edit. Its flags in
    // write follow the order of the texts FieldTexts returns, so those two must change together.
    CustomBinding values;
    values.fill = [this](QWidget&) { ShowFields(); };
    values.texts = [this](const QWidget&) { return FieldTexts(); };
    values.write = [this](const QWidget&, const std::vector<bool>& changed) {
        WriteFields(changed);
        return true;
    };
    fields_->Bind(Binding::Custom(kValueEdits[0], std::move(values)));
    connect(save_, &QAbstractButton::clicked, this, [this]() { SaveValues(); });
    connect(configure_, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->ShowPage(kSetupPage, true);
    });
    connect(back_, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->NavigateBack();
        hide();
    });
    connect(importButton_, &QAbstractButton::clicked, this, [this]() { ImportDefinitions(); });
}

void CTestInfoEdit::ShowBackButton(bool show) { back_->setVisible(show); }
void CTestInfoEdit::ShowConfigureButton(bool show) { configure_->setVisible(show); }

void CTestInfoEdit::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    OnShowWindow(true);
}

void CTestInfoEdit::hideEvent(QHideEvent* event) {
    CSetupBaseFormView::hideEvent(event);
    OnShowWindow(false);
}

void CTestInfoEdit::focusInEvent(QFocusEvent* event) {
    CSetupBaseFormView::focusInEvent(event);
    save_->setFocus();
}

// Every show or hide ends a binding to a stored result: opened from the menu the page edits the
// next test; the container binds again right after showing it.
void CTestInfoEdit::OnShowWindow(bool show) {
    result_.Reset();
    bound_ = false;
    editable_ = true;
    mode_ = context_.CurrentMode();
    modeId_ = mode_ ? mode_->GetModeId() : -1;
    // Each show or hide puts the buttons back to this state, so ShowBackButton and
    // ShowConfigureButton take effect only when called after the page is shown.
    back_->hide();
    for (CK73Button* b : {configure_, save_, importButton_}) b->show();
    if (!show) return;
    FillFields();
    values_[0]->setFocus();
}

// Binds the page to a stored result. Null or an object of another type leaves it unbound, which
// means it edits the current mode's next test.
void CTestInfoEdit::SetResult(QelObject* object) {
    auto* result = dynamic_cast<QelAnalysisResult*>(object);
    // The caller keeps its own reference; Adopt adds none, so one is taken here for result_.
    if (result) result->AddRef();
    result_ = QelPtr<QelAnalysisResult>::Adopt(result);
    bound_ = result != nullptr;
    editable_ = true;
    mode_ = context_.CurrentMode();
    modeId_ = mode_ ? mode_->GetModeId() : -1;
    // A stored result can be edited only if the mode's PostTestTestLabelEdit setting is non-zero.
    // With no mode, or with the setting absent, the page is read-only.
    if (bound_)
        editable_ = mode_ && mode_->GetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", 0) != 0;
    save_->setVisible(editable_);
    importButton_->setVisible(editable_);
    FillFields();
    configure_->hide();
}

// The caller owns the returned list. It is empty when neither a result nor a mode can supply one,
// and both ShowFields and WriteFields then stop without touching the fields.
QelPtr<QelTestInfoList> CTestInfoEdit::List() {
    QelTestInfoList* list = nullptr;
    if (bound_ && result_)
        result_->GetTestInfoList(&list);
    else if (!bound_ && mode_)
        mode_->GetTestInfoList(&list);
    return QelPtr<QelTestInfoList>::Adopt(list);
}

void CTestInfoEdit::FillFields() { fields_->Fill(); }

void CTestInfoEdit::SaveValues() { fields_->Save(); }

// Gives two texts per field, the value at 2 * i and the label at 2 * i + 1. WriteFields looks up
// its change flags by the same positions.
std::vector<QString> CTestInfoEdit::FieldTexts() const {
    std::vector<QString> texts;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        texts.push_back(types_[i] == kTestInfoList ? combos_[i]->currentText() : values_[i]->text());
        texts.push_back(labels_[i]->text());
    }
    return texts;
}

void CTestInfoEdit::ShowFields() {
    if (bound_ && result_)
        title_->setText(Q(plat::Format(context_.String(666).c_str(), result_->GetDisplayName().c_str())));
    else if (mode_)
        title_->setText(Q(plat::Format(context_.String(666).c_str(), mode_->GetName().c_str())));
    else
        title_->setText(Q(context_.String(665)));
    // Without a list only the title has changed; the fields keep what they showed.
    auto list = List();
    if (!list) return;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        auto item = ItemAt(list.Get(), i);
        if (!item) break;
        CPromptEdit* value = values_[i];
        CPromptEdit* label = labels_[i];
        QComboBox* combo = combos_[i];
        // A label can be edited only on a stored result, which carries its own copy to change. For
        // the next test the labels are definitions and come from the setup page or an import.
        label->SetKeyboard(bound_);
        // A stored result shows each field as plain text whatever its item's type, so a list field
        // can hold a value outside its entries there.
        const int type = bound_ ? kTestInfoText : item->GetType();
        unmatched_[i].clear();
        if (item->IsUsed()) {
            types_[i] = type;
            const std::u16string name = item->GetName();
            label->setText(Q(name));
            if (type == 0 || type == 2 || type == 3) {
                value->show();
                value->setText(Q(item->GetValue()));
                value->SetPrompt(name);
                combo->hide();
                value->SetKeyboard(true);
            } else if (type == kTestInfoList) {
                combo->clear();
                const std::u16string wanted = item->GetValue();
                int selected = -1;
                for (int k = 0; k < item->GetListCount(); ++k) {
                    const std::u16string entry = item->GetListEntry(k);
                    combo->addItem(Q(entry));
                    // The first entry that begins with the stored value wins, ignoring case: for a
                    // stored "ab" and the entries "Xab", "ABC", "abd" the choice is index 1.
                    if (selected < 0 && BeginsWithNoCase(entry, wanted)) selected = k;
                }
                combo->setCurrentIndex(selected);
                // Kept so that WriteFields can put the stored value back while the combo shows no
                // choice.
                if (selected < 0) unmatched_[i] = wanted;
                combo->show();
                value->hide();
            }
        } else {
            value->show();
            // A notice, not a value: WriteFields skips unused items, so this text is not stored.
            value->setText(Q(context_.String(465)));
            value->SetKeyboard(false);
            combo->hide();
            label->setText(Q(plat::Format(context_.String(466).c_str(), i + 1)));
        }
        // Runs last because the branches above switch the keyboard on. Combos need no lock:
        // editable_ is false only for a stored result, where no field has the list type.
        if (!editable_) {
            value->SetKeyboard(false);
            label->SetKeyboard(false);
        }
    }
}

void CTestInfoEdit::WriteFields(const std::vector<bool>& changed) {
    auto list = List();
    if (!list) return;
    // Field index 3 looks at flags 6 and 7. If the flags do not reach that far, the field counts
    // as edited, so it is written rather than lost.
    const auto edited = [&changed](int i) {
        const auto at = static_cast<std::size_t>(2 * i);
        return at + 1 >= changed.size() || changed[at] || changed[at + 1];
    };
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        auto item = ItemAt(list.Get(), i);
        if (!item) break;
        if (!item->IsUsed()) continue;
        // A field as the fill showed it keeps its stored value.
        if (!edited(i) && values_[i]->HasKeyboard()) continue;
        const int n = i + 1;
        std::u16string text;
        if (types_[i] == kTestInfoList) {
            // A stored value that no entry begins with stays as it was until an entry is chosen.
            text = combos_[i]->currentIndex() < 0 ? unmatched_[i] : combos_[i]->currentText().toStdU16String();
        } else if (values_[i]->HasKeyboard()) {
            text = values_[i]->text().toStdU16String();
        } else if (!bound_) {
            // For the next test, a used field whose edit takes no input has its stored value
            // deleted instead of overwritten.
            if (context_.system) context_.system->DeleteSetting(u"user", kSection, Key(u"Data%d", n).c_str());
            continue;
        }
        if (bound_) {
            // On a read-only page the value edits have no keyboard and text is still empty here,
            // so without this test the result's values would be blanked.
            if (editable_ && result_) {
                result_->SetTestInfoValue(text.c_str(), i);
                result_->SetTestInfoLabel(labels_[i]->text().toStdU16String().c_str(), i);
            }
        } else if (mode_) {
            // Only the value is written for the next test; its label has no keyboard and stays as
            // defined.
            mode_->SetSectionValue(kSection, Key(u"Data%d", n).c_str(), plat::Variant::FromString(text));
        }
    }
    // Stored once, after all fields are set, instead of once per field.
    if (bound_ && result_ && context_.system)
        context_.system->UpdateStoredResult(result_.Get());
    else if (!bound_ && mode_)
        mode_->Save();
}

void CTestInfoEdit::Ask(const std::u16string& text, unsigned type) {
    context_.Ask(this, text, u"", type);
}

// The order protects the existing definitions: the file is read completely into import_ and the
// user has agreed before ApplyImport writes anything. A cancelled dialog, an unreadable file or a
// bad row therefore leaves the mode as it was. A file without rows still reaches the question, and
// Yes then clears the fields.
void CTestInfoEdit::ImportDefinitions() {
    if (!ChooseImportFile()) return;
    const auto [goOn, rows] = ParseImportFile();
    if (!goOn) return;
    if (context_.Ask(this, u"This will overwrite your existing settings. Are you sure you wish to continue with the import?",
                     u"", plat::gui::MB_YESNO) != plat::gui::IDYES)
        return;
    ApplyImport(rows);
    FillFields();
    values_[0]->setFocus();
}

bool CTestInfoEdit::ChooseImportFile() {
    FileChoice request;
    request.open = true;
    request.defaultExtension = u".csv";
    request.filter = context_.String(470);
    request.folder = kImportFolder;
    const std::optional<std::u16string> path = ChooseFile(this, request);
    if (!path) return false;
    csvPath_ = *path;
    return true;
}

// Fills one staging row. A missing column, a list that is too long or a step that is no number
// gives false with valid not set, and the caller then drops the whole import.
bool CTestInfoEdit::ParseRow(QelCsvTable* table, int row, ImportRow& into) {
    std::u16string type;
    if (FAILED(GetCsvFieldString(table, row, u"Label", into.label)) ||
        FAILED(GetCsvFieldString(table, row, u"DefaultValue", into.defaultValue)) ||
        FAILED(GetCsvFieldString(table, row, u"Type", type)))
        return false;
    // The match is exact, case included: "AUTO" and "LIST" are recognised, and anything else, such
    // as "list", becomes a text field.
    into.type = type == u"AUTO" ? kTestInfoAutoIncrement : type == u"LIST" ? kTestInfoList : kTestInfoText;
    if (into.type == kTestInfoList) {
        std::u16string params;
        if (FAILED(GetCsvFieldString(table, row, u"TypeParams", params))) return false;
        std::size_t start = 0;
        // Splits at commas and drops empty parts: "a,,b" gives "a" and "b". At the last part find
        // returns npos, which min turns into the text's end; start then moves past the size and
        // ends the loop. Spaces are kept, so "a, b" gives " b" as its second entry.
        while (start <= params.size()) {
            const std::size_t comma = std::min(params.find(u',', start), params.size());
            if (comma > start) {
                // The staging table holds 50 entries: a longer list is refused, not cut short.
                if (static_cast<int>(into.entries.size()) == kMaxListEntries) return false;
                into.entries.push_back(params.substr(start, comma - start));
            }
            start = comma + 1;
        }
    } else if (into.type == kTestInfoAutoIncrement) {
        // For an auto-increment field the same column holds a single number, the step.
        if (FAILED(GetCsvFieldInt(table, row, u"TypeParams", into.step))) return false;
    }
    into.valid = true;
    return true;
}

// The first value tells whether to go on, the second how many rows of import_ are filled. An empty
// file goes on with 0 rows after its message.
std::pair<bool, int> CTestInfoEdit::ParseImportFile() {
    WaitCursor wait;
    QelPtr<QelObject> created;
    CreateObjectById(kQelCsvTableId, created.Out());
    auto* reader = dynamic_cast<QelCsvTable*>(created.Get());
    auto table = reader ? QelPtr<QelCsvTable>::Share(reader) : QelPtr<QelCsvTable>();
    if (!table || FAILED(table->Load(csvPath_.c_str(), 1, 0, 0))) {
        Ask(u"Failed to load CSV file \"" + csvPath_ + u"\"");
        return {false, 0};
    }
    // ParseRow appends to a row's entries, so those of an earlier import must be gone before it
    // runs.
    import_ = ImportTable{};
    // Rows beyond the number of fields are ignored without a message.
    const int count = std::min(table->GetRowCount(), kTestInfoFieldCount);
    for (int k = 0; k < count; ++k) {
        if (!ParseRow(table.Get(), k, import_[static_cast<std::size_t>(k)])) {
            Ask(u"Failed to import CSV file.");
            return {false, 0};
        }
    }
    if (count == 0) Ask(u"No data to import in CSV file.");
    return {true, count};
}

// Works in two passes: the first resets every field, the second fills one field per imported row.
// Fields without a row thus end up unused instead of keeping their old definition.
void CTestInfoEdit::ApplyImport(int rowCount) {
    if (!mode_) return;
    const auto set = [this](const std::u16string& key, plat::Variant value) {
        mode_->SetSectionValue(kSection, key.c_str(), std::move(value));
    };
    for (int n = 1; n <= kTestInfoFieldCount; ++n) {
        set(Key(u"Data%d", n), plat::Variant::FromString(u""));
        set(Key(u"Name%d", n), plat::Variant::FromString(u""));
        set(Key(u"Type%d", n), plat::Variant::FromInt(0));
        plat::Variant total = plat::Variant::FromInt(0);
        // The old count has to be read before it is reset below, since it is the only guide to how
        // many entry keys there are to overwrite. A value that is not an integer counts as 0.
        mode_->GetSectionValue(kSection, Key(u"Data%d_Total", n).c_str(), &total);
        const int oldTotal = total.vt == plat::VT_I4 ? total.lVal : 0;
        set(Key(u"Data%d_Total", n), plat::Variant::FromInt(0));
        for (int k = 1; k <= oldTotal; ++k) set(Key(u"Data%d_Sub%d", n, k), plat::Variant::FromInt(0));
        set(Key(u"Used%d", n), plat::Variant::FromBool(false));
        set(u"ShowWithResult", plat::Variant::FromBool(false));
        // Step calls count fields from 0, while the section keys count from 1.
        mode_->SetAutoIncrementStep(n - 1, 0);
    }
    for (int k = 0; k < rowCount && k < kTestInfoFieldCount; ++k) {
        const ImportRow& row = import_[static_cast<std::size_t>(k)];
        // Row 0 of the file defines field 1.
        const int n = k + 1;
        set(Key(u"Name%d", n), plat::Variant::FromString(row.label));
        set(Key(u"Data%d", n), plat::Variant::FromString(row.defaultValue));
        set(Key(u"Type%d", n), plat::Variant::FromInt(row.type));
        set(Key(u"Used%d", n), plat::Variant::FromBool(true));
        // A row of another type gets step 0, so that no step remains on a field that does not
        // count.
        mode_->SetAutoIncrementStep(k, row.type == kTestInfoAutoIncrement ? row.step : 0);
        set(Key(u"Data%d_Total", n), plat::Variant::FromInt(static_cast<int>(row.entries.size())));
        // Entry keys count from 1: the first entry of field 2 goes to Data2_Sub1. The setup page
        // reads them back from 1 up to Data%d_Total.
        for (std::size_t l = 0; l < row.entries.size(); ++l)
            set(Key(u"Data%d_Sub%d", n, static_cast<int>(l) + 1), plat::Variant::FromString(row.entries[l]));
    }
    // The changes of both passes are saved together.
    mode_->Save();
}
