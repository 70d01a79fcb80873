// The compound display setup page.
#include "options/CompoundSetupView.h"
#include "pages/PageMakers.h"
#include "pages/VariantConversions.h"
#include "calc/CalculationModule.h"
#include "common/Elements.h"
#include "framework/FactoryClient.h"
#include "options/OptionPage.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SettingWrappers.h"
#include "pages/TextPrompt.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// These ids are looked up with Context().String, in most cases through Tell.
constexpr int kSaveEditsQuestion = 2054;
constexpr int kAddTemplateTitle = 2055;
constexpr int kAddTemplatePrompt = 2056;
constexpr int kTemplateExists = 2057;
constexpr int kDefaultTemplateKept = 2058;
constexpr int kDeleteQuestion = 2059;
constexpr int kDeleteFailed = 2060;
constexpr int kAddCompoundTitle = 2061;
constexpr int kAddCompoundPrompt = 2062;
constexpr int kFormulaFailed = 2063;
constexpr int kMustContain = 2064;
constexpr int kCompoundExists = 2065;
constexpr int kNotACompound = 2066;
constexpr int kSaveSettingsQuestion = 739;
// Templates numbered below this cannot be deleted; see OnDeleteTemplate.
constexpr int kFirstUserTemplate = 100;
constexpr int kColumnWidth = 60;
constexpr int kCompoundItem = 1;
constexpr int kElementItem = 0;

CK73Button* AddButtonTo(QBoxLayout* layout, int id, const QString& text) {
    auto* button = new CK73Button;
    button->setText(text);
    plat::gui::SetControlId(button, id);
    layout->addWidget(button);
    return button;
}

// Four decimals, so a factor of 1 is shown as 1.0000.
QString FactorText(double factor) { return QString::fromStdU16String(plat::Format(u"%.04f", factor)); }

// Blocks the page's reactions to its own filling for a scope.
class Filling {
public:
    explicit Filling(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    // The former value is restored instead of false because the scopes nest: FillTemplateList
    // calls LoadTemplate, which calls FillOptions, and the flag must stay set until the outermost
    // one ends.
    ~Filling() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};
} // namespace

// Builds the page and binds its settings. EnterPage opens the mode's compound display, and filling
// the bindings then lists its templates and loads the active one into the rows, one row per
// element. Selecting a row lists that element's compounds, and choosing one only rewrites the
// row's texts. SaveTemplate later builds a whole template from those texts, so the rows themselves
// hold the unsaved edits.
CCompoundSetupView::CCompoundSetupView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    page::Check(Body(), kEnable, QStringLiteral("Вкл показ состава"));
    page::Check(Body(), kSuppressPrompt, QStringLiteral("Опустить сумму >100% подсказ. (Сброс при перезагруз.)"));

    auto* chooser = new QHBoxLayout;
    templates_ = new QComboBox;
    plat::gui::SetControlId(templates_, kTemplates);
    templates_->setMinimumWidth(200);
    auto* addTemplate = AddButtonTo(chooser, kAddTemplate, QStringLiteral("+"));
    // The combo is inserted at the front although the plus button was added before it, and it
    // takes the spare width.
    chooser->insertWidget(0, templates_, 1);
    auto* deleteTemplate = AddButtonTo(chooser, kDeleteTemplate, QStringLiteral("-"));
    Body()->addLayout(chooser);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Имя Элемент/Состав")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Опции")), 0, 1);
    rows_ = new QTreeWidget;
    plat::gui::SetControlId(rows_, kRows);
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Factor")});
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->header()->setDefaultAlignment(Qt::AlignCenter);
    lists->addWidget(rows_, 1, 0);
    auto* optionColumn = new QVBoxLayout;
    options_ = new QListWidget;
    plat::gui::SetControlId(options_, kOptions);
    options_->setSortingEnabled(true);
    options_->setSelectionMode(QAbstractItemView::SingleSelection);
    optionColumn->addWidget(options_, 1);
    auto* addCompound = AddButtonTo(optionColumn, kAddCompound, QStringLiteral("+"));
    lists->addLayout(optionColumn, 1, 1);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(1, 2);
    Body()->addLayout(lists, 1);

    ApplySetupFonts();
    // Two 60-pixel columns at the least; the page's width is theirs.
    rows_->header()->setMinimumSectionSize(kColumnWidth);
    rows_->header()->setSectionResizeMode(QHeaderView::Stretch);

    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, &CCompoundSetupView::OnBack);
    connect(AddButton(kSave, QStringLiteral("Сохр.")), &QAbstractButton::clicked, this, &CCompoundSetupView::OnSave);
    connect(addTemplate, &QAbstractButton::clicked, this, &CCompoundSetupView::OnAddTemplate);
    connect(deleteTemplate, &QAbstractButton::clicked, this, &CCompoundSetupView::OnDeleteTemplate);
    connect(addCompound, &QAbstractButton::clicked, this, &CCompoundSetupView::OnAddCompound);
    // This signal also fires when code changes the index, so OnTemplateChosen relies on filling_
    // to tell the page's own changes from the user's.
    connect(templates_, &QComboBox::currentIndexChanged, this, &CCompoundSetupView::OnTemplateChosen);
    connect(rows_, &QTreeWidget::itemSelectionChanged, this, &CCompoundSetupView::OnRowSelectionChanged);
    connect(options_, &QListWidget::itemSelectionChanged, this, &CCompoundSetupView::OnOptionChosen);

    // The mode's "CompoundDisplay" and the compound display's sum prompt.
    Bind(Binding::Bool(kEnable, SettingRef::FieldOf(
                                    [this](plat::Variant& out) {
                                        QelPtr<QelMode> mode = Context().CurrentMode();
                                        int enabled = 0;
                                        if (mode) GetIntProperty(mode.Get(), u"CompoundDisplay", enabled);
                                        out = plat::Variant::FromBool(enabled != 0);
                                        return true;
                                    },
                                    [this](const plat::Variant& value) {
                                        QelPtr<QelMode> mode = Context().CurrentMode();
                                        bool on = false;
                                        // Without a current mode there is nowhere to keep the
                                        // setting, so the write reports failure. Reading in that
                                        // case gives off.
                                        if (!mode || FAILED(FromVariant(value, on))) return false;
                                        SetIntProperty(mode.Get(), u"CompoundDisplay", on ? 1 : 0);
                                        return SUCCEEDED(mode->Save());
                                    })));
    Bind(Binding::Bool(kSuppressPrompt, SettingRef::FieldOf(
                                            [this](plat::Variant& out) {
                                                out = plat::Variant::FromBool(display_ && display_->GetSuppressSumPrompt());
                                                return true;
                                            },
                                            [this](const plat::Variant& value) {
                                                bool on = false;
                                                // A missing compound display counts as success, so
                                                // this box does not make the page's save fail when
                                                // there is nothing to store.
                                                if (!display_) return true;
                                                if (FAILED(FromVariant(value, on))) return false;
                                                display_->SetSuppressSumPrompt(on);
                                                return true;
                                            })));
    // The rows of the template in edit: shown with the list of templates, stored with Save (or
    // the question before another template) only when a row shows another text.
    CustomBinding rows;
    rows.fill = [this](QWidget&) { FillTemplateList(); };
    rows.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        // Only the name column is compared. The factor follows from the name, so it cannot change
        // by itself.
        for (int i = 0; i < rows_->topLevelItemCount(); ++i) texts.push_back(rows_->topLevelItem(i)->text(0));
        return texts;
    };
    rows.write = [this](const QWidget&, const std::vector<bool>&) {
        SaveTemplate();
        return true;
    };
    Bind(Binding::Custom(kRows, std::move(rows)));
}

// True for a plain element symbol, judged by its exact case as well as by lookup. "Co" passes as
// an element while "CO" does not, because its second letter is a capital. "Fe2O3" fails on length,
// and a well shaped text that is no known symbol fails the lookup.
bool CCompoundSetupView::IsElementText(const std::u16string& text) {
    const auto upper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto lower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    const bool shaped = (text.size() == 1 && upper(text[0])) || (text.size() == 2 && upper(text[0]) && lower(text[1]));
    return shaped && ElementNumberFromSymbol(text, true, false) > 0;
}

// Reads the number behind the prefix: "CDT105" gives 105. Another prefix, text that does not
// parse, or a number that is negative or too large for an int gives -1.
int CCompoundSetupView::TemplateNumber(const std::u16string& id) {
    if (id.compare(0, 3, u"CDT") != 0) return -1;
    long long number = 0;
    return plat::ParseInt(id.substr(3), number, 10) && number >= 0 && number <= INT32_MAX ? static_cast<int>(number)
                                                                                           : -1;
}

bool CCompoundSetupView::EnterPage() {
    QelPtr<QelMode> mode = Context().CurrentMode();
    // Dropped first, so that without a mode, or when the call fails, the page does not go on with
    // the display of an earlier mode. The other methods test display_ before using it.
    display_.Reset();
    if (mode && FAILED(mode->GetCompoundDisplay(display_.Out()))) display_.Reset();
    // The rows are the elements of the method's regions.
    if (CCalculationModule* calc = CalculationModuleOf(Context())) {
        std::set<std::string> names;
        calc->GetUniqueElementRegionFromAllBeam(names);
        for (const std::string& name : names) symbols_.insert(plat::FromUtf8(name));
    }
    // Comes after both steps above, since filling the rows needs the display for the templates and
    // symbols_ for the elements.
    Bindings().Fill();
    return true;
}

// Shows the string with the given id unless a text is passed. OnAddCompound passes one when the
// message has to contain the element's symbol.
int CCompoundSetupView::Tell(int stringId, unsigned type, const std::u16string& text) {
    return Context().Ask(this, text.empty() ? Context().String(stringId) : text, u"", type);
}

// Looks the id up in names_, the list fetched by FillTemplateList. An empty result means the name
// is unknown or no list is loaded, and callers must test for it before saving or activating.
std::u16string CCompoundSetupView::TemplateId(const std::u16string& name) const {
    plat::Variant id;
    std::u16string text;
    if (!names_ || FAILED(names_->GetTemplateId(name.c_str(), &id)) || !id.ToString(text)) text.clear();
    return text;
}

// Reads the template list again and loads the active template into the rows. names_ is kept
// afterwards because TemplateId needs it. If the list cannot be read, the combo stays empty and
// the rows are not touched.
void CCompoundSetupView::FillTemplateList() {
    Filling filling(filling_);
    templates_->clear();
    names_.Reset();
    if (!display_ || FAILED(display_->GetTemplateNames(names_.Out())) || !names_) {
        names_.Reset();
        return;
    }
    std::vector<std::u16string> names;
    names_->GetNames(names);
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names) templates_->addItem(QString::fromStdU16String(name));
    std::u16string active;
    if (SUCCEEDED(display_->GetActiveTemplateName(active))) {
        templates_->setCurrentIndex(templates_->findText(QString::fromStdU16String(active)));
        editedName_ = active;
        // Called directly because setCurrentIndex raises its signal while filling_ is set, and
        // OnTemplateChosen ignores it then.
        LoadTemplate(active);
    }
}

// Fills one row per element of symbols_, with the compound the template assigns to it or else the
// bare symbol and a factor of 1.0. A template that cannot be opened is treated as one without
// compounds, so the rows still appear.
void CCompoundSetupView::LoadTemplate(const std::u16string& name) {
    Filling filling(filling_);
    QelPtr<QelCompoundTemplate> compounds;
    const std::u16string id = TemplateId(name);
    if (display_ && (id.empty() || FAILED(display_->OpenTemplate(id.c_str(), compounds.Out())))) compounds.Reset();
    rows_->clear();
    for (const std::u16string& symbol : symbols_) {
        const int z = ElementNumberFromSymbol(symbol, true, false);
        // A symbol without an element number cannot be a key in the template, so it gets no row.
        if (z <= 0) continue;
        std::u16string text = symbol;
        double factor = 1.0;
        plat::Variant formula;
        std::u16string formulaText;
        if (compounds && SUCCEEDED(compounds->GetElementCompound(z, &formula)) && formula.ToString(formulaText) &&
            !formulaText.empty()) {
            text = formulaText;
            // A factor that cannot be obtained falls back to 1.0, while the formula is still
            // shown.
            if (!Context().system || FAILED(Context().system->GetCompoundFactor(text.c_str(), &factor, 0))) factor = 1.0;
        }
        auto* row = new QTreeWidgetItem(rows_, {QString::fromStdU16String(text), FactorText(factor)});
        // The atomic number identifies the row from here on. The text cannot, because it turns
        // into a formula such as Fe2O3 once a compound is chosen.
        row->setData(0, Qt::UserRole, z);
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    selectedElement_ = 0;
    if (rows_->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = rows_->topLevelItem(0);
        first->setSelected(true);
        rows_->setCurrentItem(first);
        // The selection was made while filling_ was set, so OnRowSelectionChanged did nothing; the
        // selected element and its options are therefore set by hand.
        selectedElement_ = first->data(0, Qt::UserRole).toInt();
    }
    FillOptions();
    // Comes last, so the rows just loaded are the state that later edits are compared with.
    Bindings().Shown(kRows);
}

// Lists what the selected element can be shown as and remembers each entry's factor in factors_,
// keyed by the shown text, where OnOptionChosen finds it. With no element selected, both stay
// empty.
void CCompoundSetupView::FillOptions() {
    Filling filling(filling_);
    factors_.clear();
    options_->clear();
    if (selectedElement_ == 0) return;
    std::map<std::u16string, double> compounds;
    if (Context().system && FAILED(Context().system->GetElementCompounds(selectedElement_, compounds))) compounds.clear();
    for (const auto& [formula, factor] : compounds) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(formula));
        item->setData(Qt::UserRole, kCompoundItem);
        options_->addItem(item);
        factors_[formula] = factor;
    }
    // The element itself is offered next to its compounds with factor 1.0, which is how the user
    // takes a compound off a row. The list sorts itself, so adding it last does not put it at the
    // end.
    const std::u16string self = ElementSymbol(selectedElement_, true);
    auto* item = new QListWidgetItem(QString::fromStdU16String(self));
    item->setData(Qt::UserRole, kElementItem);
    options_->addItem(item);
    factors_[self] = 1.0;
}

void CCompoundSetupView::OnRowSelectionChanged() {
    if (filling_) return;
    const QList<QTreeWidgetItem*> selected = rows_->selectedItems();
    if (selected.isEmpty()) {
        selectedElement_ = 0;
        FillOptions();
        return;
    }
    const int z = selected.front()->data(0, Qt::UserRole).toInt();
    // Selecting the same element again keeps the option list and the choice made in it.
    if (z == selectedElement_) return;
    selectedElement_ = z;
    FillOptions();
}

void CCompoundSetupView::OnOptionChosen() {
    if (filling_) return;
    const QList<QListWidgetItem*> chosen = options_->selectedItems();
    if (chosen.isEmpty()) return;
    const std::u16string text = chosen.front()->text().toStdU16String();
    auto it = factors_.find(text);
    ApplyOption(text, it == factors_.end() ? 1.0 : it->second);
}

// Changes only the texts of the selected row. The template is not written until SaveTemplate
// collects the rows.
void CCompoundSetupView::ApplyOption(const std::u16string& text, double factor) {
    const QList<QTreeWidgetItem*> selected = rows_->selectedItems();
    if (selected.isEmpty()) return;
    selected.front()->setText(0, QString::fromStdU16String(text));
    selected.front()->setText(1, FactorText(factor));
}

// Builds a new template from all rows and stores it under the id of editedName_, instead of
// changing the old one entry by entry. Rows that show a bare symbol are left out: "Fe2O3" is
// stored under element 26, while "Fe" adds no entry, so going back to the element removes its
// compound.
void CCompoundSetupView::SaveTemplate() {
    if (!display_) return;
    QelObject* object = nullptr;
    if (FAILED(QelCreateObjectClient(kQelCompoundTemplateClassId, &object)) || !object) return;
    auto compounds = QelPtr<QelCompoundTemplate>::Adopt(static_cast<QelCompoundTemplate*>(object));
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = rows_->topLevelItem(i);
        const std::u16string text = row->text(0).toStdU16String();
        if (!IsElementText(text))
            compounds->SetElementCompound(row->data(0, Qt::UserRole).toInt(), plat::Variant::FromString(text));
    }
    const std::u16string id = TemplateId(editedName_);
    if (!id.empty()) display_->SaveTemplate(id.c_str(), compounds.Get());
    Bindings().Shown(kRows);
}

// Returns whether the caller may go on. Yes stores the rows first, No goes on without storing
// them, and Cancel returns false, upon which the caller must leave everything as it is.
bool CCompoundSetupView::SaveChangesFirst(int stringId) {
    if (!IsModified()) return true;
    const int answer = Tell(stringId, plat::gui::MB_YESNOCANCEL | plat::gui::MB_ICONQUESTION);
    if (answer == plat::gui::IDCANCEL) return false;
    if (answer == plat::gui::IDYES) SaveTemplate();
    return true;
}

void CCompoundSetupView::OnSave() {
    Bindings().Save();
    if (!display_) return;
    const std::u16string id = TemplateId(editedName_);
    // Saving also makes the edited template the active one, even if no row was changed. Choosing a
    // template in the combo only opens it for editing.
    if (!id.empty()) display_->SetActiveTemplate(id.c_str());
}

void CCompoundSetupView::OnBack() {
    if (!SaveChangesFirst(kSaveSettingsQuestion)) return;
    if (Context().mainDialog) Context().mainDialog->OnDataButton();
}

void CCompoundSetupView::OnTemplateChosen(int index) {
    // A negative index means that the combo has no current entry, so there is nothing to load.
    if (filling_ || index < 0) return;
    const std::u16string chosen = templates_->itemText(index).toStdU16String();
    if (!SaveChangesFirst(kSaveEditsQuestion)) {
        // The rows are still the edited template's: the combo names that one.
        Filling filling(filling_);
        templates_->setCurrentIndex(templates_->findText(QString::fromStdU16String(editedName_)));
        return;
    }
    // Changed only after the question, because SaveTemplate finds its target through editedName_;
    // earlier, the old rows would be stored under the newly chosen template.
    editedName_ = chosen;
    LoadTemplate(chosen);
}

void CCompoundSetupView::OnAddTemplate() {
    // The question comes first because the refill at the end loads the rows anew and drops unsaved
    // edits.
    if (!display_ || !SaveChangesFirst(kSaveEditsQuestion)) return;
    const auto name = PromptForText(this, Context().String(kAddTemplateTitle), Context().String(kAddTemplatePrompt));
    if (!name || name->empty()) return;
    // Names differing only in case count as different, so "Soil" may be added beside "soil".
    if (templates_->findText(QString::fromStdU16String(*name), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        Tell(kTemplateExists, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    std::u16string id;
    if (FAILED(display_->CreateTemplate(name->c_str(), id))) return;
    // The refill selects the template that the display reports as active, which need not be the
    // one just created.
    FillTemplateList();
}

void CCompoundSetupView::OnDeleteTemplate() {
    if (!display_ || templates_->currentIndex() < 0) return;
    const std::u16string id = TemplateId(templates_->currentText().toStdU16String());
    // Number 99 is refused and 100 may be deleted. An unknown name has an empty id, which yields
    // -1 and is refused here too, so DeleteTemplate is not called with it.
    if (TemplateNumber(id) < kFirstUserTemplate) {
        Tell(kDefaultTemplateKept, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    if (Tell(kDeleteQuestion, plat::gui::MB_OKCANCEL | plat::gui::MB_ICONQUESTION) != plat::gui::IDOK) return;
    if (FAILED(display_->DeleteTemplate(id.c_str()))) {
        Tell(kDeleteFailed, plat::gui::MB_OK | plat::gui::MB_ICONERROR);
        return;
    }
    FillTemplateList();
}

// Checks a typed formula step by step, adds it to the system's compounds and puts it on the
// selected row at once. The row change still has to be saved with the template.
void CCompoundSetupView::OnAddCompound() {
    if (selectedElement_ == 0) return;
    const auto text = PromptForText(this, Context().String(kAddCompoundTitle), Context().String(kAddCompoundPrompt));
    if (!text) return;
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    double factor = 0.0;
    if (!ParseFormula(*text, counts, first, firstCount) || !CalculateCompoundFactor(*text, factor)) {
        Tell(kFormulaFailed, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    // ParseFormula reports the formula's first element. With iron selected, Fe2O3 gives 26 and is
    // accepted, while a formula that reports another element is refused with a message naming the
    // required symbol.
    if (first != selectedElement_) {
        const std::u16string symbol = ElementSymbol(selectedElement_, true);
        Tell(kMustContain, plat::gui::MB_OK | plat::gui::MB_ICONWARNING,
             plat::Format(Context().String(kMustContain).c_str(), symbol.c_str()));
        return;
    }
    // Before the list check: the element's own symbol is in the list as the element, not as a compound.
    if (counts.size() == 1 && counts.begin()->second == 1) {
        Tell(kNotACompound, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    const QString entered = QString::fromStdU16String(*text);
    if (!options_->findItems(entered, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        Tell(kCompoundExists, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    if (Context().system) Context().system->AddCompound(text->c_str());
    // Selecting the new item would otherwise run OnOptionChosen before factors_ knows the text.
    // With the signal ignored, ApplyOption is called below with the factor already calculated.
    Filling filling(filling_);
    auto* item = new QListWidgetItem(entered);
    item->setData(Qt::UserRole, kCompoundItem);
    options_->addItem(item);
    options_->clearSelection();
    item->setSelected(true);
    factors_[*text] = factor;
    ApplyOption(*text, factor);
}
