// The export template editor.
#include "results/ExportCustom.h"
#include "interfaces/QelMode.h"
#include "pages/K73Button.h"
#include "pages/ListBoxHelpers.h"
#include "pages/MainDialogLink.h"
#include "pages/PageFont.h"
#include "pages/TextPrompt.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {


// Edits an export template: which fields and elements are exported and in what order, the
// separators, the units and the switches. RefreshTemplate loads the settings and the current
// template into the controls, and StoreTemplate carries the controls back. User edits set
// modified_, and OfferToStore asks about them before another template is chosen or added, which
// must happen while currentTemplate_ is still the one edited. The separator goes a second way as
// well, since OnSeparatorChanged writes it to the mode at once.
const CExportHelper::ComboEntry kSeparators[] = {{321, 9}, {320, 44}, {447, 59}, {0, 0}};
// The second number is the item data, a character code: 9 is the tab, 44 the comma, 46 the full
// stop and 59 the semicolon. The {0, 0} entry ends this table and the one above, as
// FillComboFromTable gets no count.
const CExportHelper::ComboEntry kDecimals[] = {{753, 46}, {320, 44}, {0, 0}};
// These three tables have no end entry, so RefreshTemplate passes their lengths, 5, 3 and 3.
// Adding an entry here means changing the number there.
const CExportHelper::ComboEntry kUnitsTable[] = {{704, 0}, {705, 1}, {706, 2}, {707, 3}, {770, 4}};
const CExportHelper::ComboEntry kLevels[] = {{710, 0}, {711, 1}, {712, 2}};
const CExportHelper::ComboEntry kCompounds[] = {{713, 0}, {714, 1}, {715, 2}};

// The combo entry whose item data is the code, else the first.
void SelectCode(QComboBox& combo, int code) {
    const int at = combo.findData(code);
    // An empty combo gets index -1. With the separator table, code 59 selects index 2 and an
    // unknown code selects index 0.
    combo.setCurrentIndex(at >= 0 ? at : combo.count() > 0 ? 0 : -1);
}

QVBoxLayout* Column(QWidget* label, QWidget* list) {
    auto* column = new QVBoxLayout;
    column->addWidget(label);
    column->addWidget(list, 1);
    return column;
}

} // namespace

CExportCustom::CExportCustom(const PageContext& context, QWidget* parent)
    : CExportCustomizePage(kTemplateId, parent), CExportHelper(context), context_(context) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto newList = [this](int id) {
        auto* list = new QListWidget(this);
        plat::gui::SetControlId(list, id);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        return list;
    };
    exported_ = newList(kExportedFields);
    unexported_ = newList(kUnexportedFields);
    elements_ = newList(kExportedElements);
    available_ = newList(kAvailableElements);
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };

    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setSpacing(4);
    auto* lists = new QHBoxLayout;
    auto moveColumn = [this](int a, const char* ta, int b, const char* tb, int c, const char* tc, int d, const char* td) {
        auto* column = new QVBoxLayout;
        column->addStretch(1);
        for (auto [id, text] : {std::pair{a, ta}, std::pair{b, tb}, std::pair{c, tc}, std::pair{d, td}})
            column->addWidget(MakeButton(id, text));
        column->addStretch(1);
        return column;
    };
    auto* fieldsLeft = Column(label("Экспортирован"), exported_);
    auto* fieldOrder = new QHBoxLayout;
    fieldOrder->addWidget(MakeButton(kFieldUp, "Вверх"));
    fieldOrder->addWidget(MakeButton(kFieldDown, "Вниз"));
    fieldsLeft->addLayout(fieldOrder);
    lists->addLayout(fieldsLeft, 3);
    lists->addLayout(moveColumn(kFieldRight, ">", kFieldLeft, "<", kFieldAllRight, "Все>>", kFieldAllLeft, "<<Все"));
    lists->addLayout(Column(label("Не Экспортир."), unexported_), 3);
    auto* divider = new QLabel(this);
    plat::gui::SetControlId(divider, 1122);
    divider->setFixedWidth(2);
    divider->setStyleSheet(QStringLiteral("background: white"));
    lists->addWidget(divider);
    auto* elementsLeft = Column(label("Порядок экспорта"), elements_);
    auto* elementOrder = new QHBoxLayout;
    elementOrder->addWidget(MakeButton(kElementUp, "Вверх"));
    elementOrder->addWidget(MakeButton(kElementDown, "Вниз"));
    elementsLeft->addLayout(elementOrder);
    lists->addLayout(elementsLeft, 2);
    lists->addLayout(moveColumn(kElementRight, ">", kElementLeft, "<", kElementAllRight, "Все>>", kElementAllLeft, "<<Все"));
    auto* availableColumn = new QVBoxLayout;
    showMore_ = MakeCheck(kShowMore, "Показать больше");
    availableColumn->addWidget(showMore_);
    availableColumn->addWidget(available_, 1);
    lists->addLayout(availableColumn, 2);
    grid->addLayout(lists, 1);
    auto* line = new QLabel(this);
    plat::gui::SetControlId(line, 1121);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background: white"));
    grid->addWidget(line);

    auto* options = new QGridLayout;
    options->setHorizontalSpacing(8);
    options->setVerticalSpacing(3);
    separator_ = MakeCombo(kSeparator);
    decimal_ = MakeCombo(kDecimalSeparator);
    units_ = MakeCombo(kUnits);
    level_ = MakeCombo(kLevelOption);
    compound_ = MakeCombo(kElementCompound);
    options->addWidget(label("Разделитель"), 0, 0);
    options->addWidget(separator_, 1, 0);
    options->addWidget(label("Десятич. разделитель"), 0, 1);
    options->addWidget(decimal_, 1, 1);
    options->addWidget(label("Единицы"), 0, 2);
    options->addWidget(units_, 1, 2);
    options->addWidget(label("Опции уровн."), 0, 3);
    options->addWidget(level_, 1, 3);
    options->addWidget(label("Элемент/Состав"), 0, 4);
    options->addWidget(compound_, 1, 4);
    unicodeCheck_ = MakeCheck(kUnicode, "Юникод");
    exportNameCheck_ = MakeCheck(kExportName, "Экспорт. Назв.");
    autoInclude_ = MakeCheck(kAutoInclude, "АвтоУчет.");
    autoExclude_ = MakeCheck(kAutoExclude, "Авто Исключ.");
    nominal_ = MakeCheck(kNominal, "Номинал. химсостав");
    passFail_ = MakeCheck(kPassFail, "Успеш/Неуд");
    errorColumn_ = MakeCheck(kErrorColumn, "Ошибка");
    int column = 0;
    for (QCheckBox* check : {unicodeCheck_, exportNameCheck_, autoInclude_, autoExclude_})
        options->addWidget(check, 2, column++);
    column = 0;
    for (QCheckBox* check : {nominal_, passFail_, errorColumn_}) options->addWidget(check, 3, column++);
    grid->addLayout(options);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label("Шаблон экспорта:"));
    template_ = MakeCombo(kTemplate);
    template_->setMinimumWidth(160);
    bottom->addWidget(template_, 1);
    bottom->addWidget(MakeButton(kAdd, "Доб."));
    bottom->addWidget(MakeButton(kDelete, "Удалить"));
    bottom->addSpacing(12);
    bottom->addWidget(MakeButton(kSave, "Сохранить"));
    bottom->addWidget(MakeButton(kCancel, "Отмена"));
    grid->addLayout(bottom);

    // These two combos are filled once here, and RefreshTemplate later selects an entry in them.
    // The unit, level and compound combos are filled there, on each refresh.
    FillComboFromTable(*separator_, kSeparators, 9);
    FillComboFromTable(*decimal_, kDecimals, 46);

    // The buttons are looked up by id, so this has to run after the layout code above has created
    // them.
    auto on = [this](int id, auto&& work) {
        connect(plat::gui::FindControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, work);
    };
    // Every move is an edit: a template switch asks before dropping it.
    on(kFieldRight, [this]() { ListBoxMoveSelectedItems(*exported_, *unexported_), modified_ = true, UpdateFieldButtons(); });
    on(kFieldLeft, [this]() { ListBoxMoveSelectedItems(*unexported_, *exported_), modified_ = true, UpdateFieldButtons(); });
    on(kFieldAllRight, [this]() { ListBoxMoveAllItems(*exported_, *unexported_), modified_ = true, UpdateFieldButtons(); });
    on(kFieldAllLeft, [this]() { ListBoxMoveAllItems(*unexported_, *exported_), modified_ = true, UpdateFieldButtons(); });
    on(kFieldUp, [this]() { ListBoxMoveSelectionUp(*exported_), modified_ = true, UpdateFieldButtons(); });
    on(kFieldDown, [this]() { ListBoxMoveSelectionDown(*exported_), modified_ = true, UpdateFieldButtons(); });
    // The elements go through MoveSelectedFromLast, which puts the moved rows in reverse order,
    // while the fields use ListBoxMoveSelectedItems.
    on(kElementRight, [this]() { MoveSelectedFromLast(*elements_, *available_), modified_ = true, UpdateElementButtons(); });
    on(kElementLeft, [this]() { MoveSelectedFromLast(*available_, *elements_), modified_ = true, UpdateElementButtons(); });
    on(kElementAllRight, [this]() { ListBoxMoveAllItems(*elements_, *available_), modified_ = true, UpdateElementButtons(); });
    on(kElementAllLeft, [this]() { ListBoxMoveAllItems(*available_, *elements_), modified_ = true, UpdateElementButtons(); });
    on(kElementUp, [this]() { ListBoxMoveSelectionUp(*elements_), modified_ = true, UpdateElementButtons(); });
    on(kElementDown, [this]() { ListBoxMoveSelectionDown(*elements_), modified_ = true, UpdateElementButtons(); });
    on(kAdd, [this]() { OnAdd(); });
    on(kDelete, [this]() { OnDelete(); });
    on(kSave, [this]() {
        StoreTemplate();
        if (context_.mainDialog) context_.mainDialog->CloseExportCustomizePage();
    });
    on(kCancel, [this]() {
        if (context_.mainDialog) context_.mainDialog->CloseExportCustomizePage();
    });
    for (QListWidget* list : {exported_, unexported_})
        connect(list, &QListWidget::itemSelectionChanged, this, [this]() { UpdateFieldButtons(); });
    for (QListWidget* list : {elements_, available_})
        connect(list, &QListWidget::itemSelectionChanged, this, [this]() { UpdateElementButtons(); });
    // Showing more elements changes the choice on offer, not the template, so modified_ stays as
    // it is.
    connect(showMore_, &QCheckBox::clicked, this, [this](bool more) { FillAvailableElements(*available_, *elements_, more); });
    // setChecked does not emit clicked, unlike toggled, so the calls in RefreshTemplate do not
    // count as edits.
    for (QCheckBox* check : {unicodeCheck_, autoInclude_, autoExclude_, nominal_, passFail_, errorColumn_})
        connect(check, &QCheckBox::clicked, this, [this]() { modified_ = true; });
    // In the same way, activated is emitted for a user's choice and not for setCurrentIndex, so
    // selecting an entry from code leaves modified_ alone.
    for (QComboBox* combo : {decimal_, units_, level_, compound_})
        connect(combo, &QComboBox::activated, this, [this]() { modified_ = true; });
    connect(separator_, &QComboBox::activated, this, [this]() { OnSeparatorChanged(); });
    connect(template_, &QComboBox::activated, this, [this]() { OnTemplateChosen(); });
    UpdateFieldButtons();
    UpdateElementButtons();
}

CK73Button* CExportCustom::MakeButton(int id, const char* text) {
    auto* button = new CK73Button(this);
    plat::gui::SetControlId(button, id);
    button->setText(QString::fromUtf8(text));
    button->setMinimumHeight(28);
    button->setMinimumWidth(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 18);
    return button;
}

QCheckBox* CExportCustom::MakeCheck(int id, const char* text) {
    auto* check = new QCheckBox(QString::fromUtf8(text), this);
    plat::gui::SetControlId(check, id);
    return check;
}

QComboBox* CExportCustom::MakeCombo(int id) {
    auto* combo = new QComboBox(this);
    plat::gui::SetControlId(combo, id);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Moves the selected rows starting from the last one, so they arrive in reverse. From A, B, C, D
// with B and D selected, the destination gets D and then B, and the source keeps A and C. Going
// downwards also keeps the indexes still to be visited right, since takeItem shifts the rows after
// the one taken and not those before it.
void CExportCustom::MoveSelectedFromLast(QListWidget& source, QListWidget& destination) {
    for (int i = source.count() - 1; i >= 0; --i) {
        if (!source.item(i)->isSelected()) continue;
        // takeItem gives the item up without deleting it, so this code owns it until addItem hands
        // it to the destination.
        QListWidgetItem* line = source.takeItem(i);
        line->setSelected(false);
        destination.addItem(line);
        line->setSelected(false);
    }
    source.clearSelection();
}

void CExportCustom::ShowTemplateControls() {
    if (context_.system && context_.system->IsDatabaseReady()) RefreshTemplate();
}

void CExportCustom::RefreshTemplate() {
    // The settings are loaded before the controls are filled, because the code below reads members
    // such as currentTemplate_, unicode_ and exportName_.
    LoadExportSettings();
    FillTemplateCombo(*template_);
    FillFieldLists(*unexported_, *exported_);
    // With no current template the three values stay 0, and each of the three tables has an entry
    // with code 0.
    int units = 0, level = 0, compound = 0;
    if (currentTemplate_) {
        currentTemplate_->GetUnits(&units);
        currentTemplate_->GetLevelOption(&level);
        currentTemplate_->GetElementCompound(&compound);
    }
    FillComboFromCountedTable(kUnitsTable, 5, *units_, units);
    FillComboFromCountedTable(kLevels, 3, *level_, level);
    FillComboFromCountedTable(kCompounds, 3, *compound_, compound);
    FillElementLists(*available_, *elements_, showMore_->isChecked());
    bool flag = false;
    // Takes the getter as a member pointer so that the five switches share one path. The flag is
    // cleared before each call; otherwise a getter that leaves it untouched would show the
    // previous switch's value. With no template the box is unchecked.
    auto check = [&](QCheckBox* box, plat::HRESULT (QelExportTemplate::*get)(bool*)) {
        flag = false;
        if (currentTemplate_) (currentTemplate_.Get()->*get)(&flag);
        box->setChecked(flag);
    };
    check(errorColumn_, &QelExportTemplate::GetErrorColumn);
    check(passFail_, &QelExportTemplate::GetPassFail);
    check(autoInclude_, &QelExportTemplate::GetAutoInclude);
    check(autoExclude_, &QelExportTemplate::GetAutoExclude);
    check(nominal_, &QelExportTemplate::GetNominalChemistry);
    unicodeCheck_->setChecked(unicode_ == 1);
    exportNameCheck_->setChecked(exportName_);
    // The separator the exports use (the mode's), which the template may not have caught up with.
    SelectCode(*separator_, static_cast<int>(exportconv::ReadSeparator(context_)));
    SelectCode(*decimal_, decimalSeparatorCode_);
    modified_ = false;
    UpdateFieldButtons();
    UpdateElementButtons();
}

// The codes and flags are first copied into members, because SaveExportSettings takes no
// arguments. The field order and the element list are handed over before the template test, so
// they are passed on even with no current template. The rest goes to currentTemplate_, which must
// therefore still be the template that the controls show.
void CExportCustom::StoreTemplate() {
    // An empty combo has index -1 and its data would read as 0, which would overwrite the code
    // held so far.
    if (decimal_->currentIndex() >= 0) decimalSeparatorCode_ = decimal_->currentData().toInt();
    if (separator_->currentIndex() >= 0) separatorCode_ = separator_->currentData().toInt();
    editorMark_ = 1;
    unicode_ = unicodeCheck_->isChecked() ? 1 : 0;
    exportName_ = exportNameCheck_->isChecked();
    SaveExportSettings();
    SaveFieldOrder(*exported_);
    SaveElementList(*elements_);
    if (!currentTemplate_) return;
    currentTemplate_->SetAutoInclude(autoInclude_->isChecked());
    currentTemplate_->SetAutoExclude(autoExclude_->isChecked());
    currentTemplate_->SetNominalChemistry(nominal_->isChecked());
    currentTemplate_->SetErrorColumn(errorColumn_->isChecked());
    currentTemplate_->SetPassFail(passFail_->isChecked());
    currentTemplate_->SetUnits(GetComboSelectionData(*units_));
    currentTemplate_->SetLevelOption(GetComboSelectionData(*level_));
    currentTemplate_->SetElementCompound(GetComboSelectionData(*compound_));
}

void CExportCustom::UpdateFieldButtons() {
    // The result of FindControl is used without a null test, so the constructor must have made a
    // button for each id named here.
    auto enable = [this](int id, bool on) { plat::gui::FindControl<QWidget>(this, id)->setEnabled(on); };
    const auto selected = exported_->selectedItems();
    // Up and down work on a single row, so one is -1 when none or several are selected. With four
    // rows, row 0 can go down, row 3 can go up, and rows 1 and 2 can go both ways.
    const int one = selected.size() == 1 ? exported_->row(selected.front()) : -1;
    enable(kFieldLeft, !unexported_->selectedItems().isEmpty());
    enable(kFieldAllLeft, unexported_->count() > 0);
    enable(kFieldRight, !selected.isEmpty());
    enable(kFieldAllRight, exported_->count() > 0);
    enable(kFieldUp, one > 0);
    enable(kFieldDown, one >= 0 && one < exported_->count() - 1);
}

// Works like UpdateFieldButtons: the left buttons depend on the available list and the rest on the
// exported elements.
void CExportCustom::UpdateElementButtons() {
    auto enable = [this](int id, bool on) { plat::gui::FindControl<QWidget>(this, id)->setEnabled(on); };
    const auto selected = elements_->selectedItems();
    const int one = selected.size() == 1 ? elements_->row(selected.front()) : -1;
    enable(kElementLeft, !available_->selectedItems().isEmpty());
    enable(kElementAllLeft, available_->count() > 0);
    enable(kElementRight, !selected.isEmpty());
    enable(kElementAllRight, elements_->count() > 0);
    enable(kElementUp, one > 0);
    enable(kElementDown, one >= 0 && one < elements_->count() - 1);
}

// False means that the user cancelled and the caller must stop. Yes stores the edits first and No
// goes on without storing, so both return true.
bool CExportCustom::OfferToStore() {
    if (!modified_) return true;
    const int answer = context_.Ask(this, context_.String(700), u"", plat::gui::MB_YESNOCANCEL);
    if (answer == plat::gui::IDCANCEL) return false;
    if (answer == plat::gui::IDYES) StoreTemplate();
    return true;
}

void CExportCustom::OnTemplateChosen() {
    // StoreTemplate writes into currentTemplate_, so the question has to be settled before that
    // pointer moves to the chosen template.
    if (!OfferToStore()) return;
    if (template_->currentIndex() < 0 || !templateSet_) return;
    auto* chosen = static_cast<QelExportTemplate*>(ItemObject(template_->currentData()));
    currentTemplate_ = QelPtr<QelExportTemplate>::Share(chosen);
    templateSet_->SetCurrentTemplate(chosen);
    ShowTemplateControls();
}

void CExportCustom::OnAdd() {
    if (!OfferToStore()) return;
    // Asks again until the name is usable or the user cancels. The name is trimmed before the
    // tests, so a name of blanks counts as empty, and names that differ just in case, such as
    // "Steel" and "steel", count as the same.
    for (;;) {
        std::optional<std::u16string> name = PromptForText(this, context_.String(698), context_.String(699));
        if (!name) return;
        *name = plat::Trim(*name);
        if (name->empty()) {
            context_.Ask(this, context_.String(kEmptyTemplateName), u"", plat::gui::MB_OK);
            continue;
        }
        bool taken = false;
        for (int i = 0; i < template_->count() && !taken; ++i)
            taken = plat::EqualsNoCase(template_->itemText(i).toStdU16String(), *name);
        if (taken) {
            context_.Ask(this, context_.String(701), u"", plat::gui::MB_OK);
            continue;
        }
        // The outcome of AddTemplate is seen through currentTemplate_: with an unchanged pointer,
        // StoreTemplate would write into the old template.
        QelExportTemplate* before = currentTemplate_.Get();
        AddTemplate(*name, *template_, true);
        if (currentTemplate_.Get() == before) return;  // the set refused the name
        // The new template takes the values the controls show now, and Commit follows once they
        // are set.
        StoreTemplate();
        currentTemplate_->Commit();
        return;
    }
}

void CExportCustom::OnDelete() {
    if (context_.Ask(this, context_.String(702), u"", plat::gui::MB_OKCANCEL) != plat::gui::IDOK) return;
    if (!templateSet_ || !currentTemplate_) return;
    // A negative result is a failure and leaves the page as it is. After a success the controls
    // still show the deleted template, so they are loaded again.
    if (templateSet_->DeleteTemplate(currentTemplate_.Get()) < 0)
        context_.Ask(this, context_.String(703), u"", plat::gui::MB_OK);
    else
        RefreshTemplate();
}

void CExportCustom::OnSeparatorChanged() {
    const int code = separator_->currentData().toInt();
    // The mode stores its own numbers, not character codes: tab 9 becomes 1, semicolon 59 becomes
    // 2, and comma 44, like anything else, becomes 0.
    const int setting = code == 9 ? 1 : code == 59 ? 2 : 0;
    if (QelPtr<QelMode> mode = context_.CurrentMode())
        mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", setting);
    modified_ = true;
}
