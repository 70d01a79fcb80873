// The trend setup page.
#include "results/TrendingSetupView.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "pages/ListBoxHelpers.h"
#include "pages/MainDialogLink.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/ItemHelpers.h"
#include "results/TrendPages.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

namespace {
constexpr int kTestNameString = 738;
constexpr int kSaveQuestion = 739;
constexpr int kFilterPage = 44;
constexpr const char16_t* kNoElement = u"At least one element must be selected";

} // namespace

// Only builds and connects the widgets; lists and combos are filled from EnterPage on.
CTrendingSetupView::CTrendingSetupView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    const auto label = [](int id, const QString& text) { return MakePageLabel(id, text, SetupFont16()); };
    const auto combo = [](int id) { return MakePageCombo(id, SetupFont16()); };
    const auto button = [this](int id, const QString& text) { return MakePageButton(this, id, text, SetupFont16()); };
    templates_ = combo(kTemplateCombo);
    templates_->setMinimumWidth(260);
    auto* add = button(kAdd, QStringLiteral("+"));
    delete_ = button(kDelete, QStringLiteral("-"));
    auto* top = new QHBoxLayout;
    top->addWidget(templates_, 1);
    top->addWidget(add);
    top->addWidget(delete_);
    top->addStretch(1);
    Body()->addLayout(top);

    auto* group = new QGroupBox(QStringLiteral("Настр. графика"));
    plat::gui::SetControlId(group, 1100);
    group->setFont(SetupFont16());
    auto* grid = new QGridLayout(group);
    QLabel* filterLabel = label(1098, QStringLiteral("Фильтр рез-та"));
    filters_ = combo(kFilterCombo);
    auto* setup = button(kFilterSetup, QStringLiteral("Настройка"));
    QLabel* axisLabel = label(1099, QStringLiteral("Ось X"));
    xAxis_ = combo(kXAxis);
    grid->addWidget(filterLabel, 0, 0);
    grid->addWidget(filters_, 0, 1);
    grid->addWidget(setup, 0, 2);
    grid->addWidget(axisLabel, 0, 3);
    grid->addWidget(xAxis_, 0, 4);

    QLabel* excludedLabel = label(1101, QStringLiteral("Исключ."));
    QLabel* includedLabel = label(1102, QStringLiteral("Включ."));
    excluded_ = new QListWidget;
    plat::gui::SetControlId(excluded_, kExcluded);
    included_ = new QListWidget;
    plat::gui::SetControlId(included_, kIncluded);
    for (QListWidget* list : {excluded_, included_}) {
        list->setFont(SetupFont16());
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        // The slot uses buttons_, which are created further down. That works because both lists
        // are still empty here and cannot emit a selection change.
        connect(list, &QListWidget::itemSelectionChanged, this, &CTrendingSetupView::UpdateMoveButtons);
    }
    auto* moves = new QVBoxLayout;
    // The order is binding: the connections below and UpdateMoveButtons address the buttons by
    // index, 0 to 3 for moves between the lists and 4 and 5 for up and down.
    const std::pair<int, QString> moveButtons[] = {{kToExcluded, QStringLiteral("<")},     {kToIncluded, QStringLiteral(">")},
                                                   {kAllToExcluded, QStringLiteral("<<")}, {kAllToIncluded, QStringLiteral(">>")},
                                                   {kUp, QStringLiteral("^")},             {kDown, QStringLiteral("V")}};
    for (int i = 0; i < 6; ++i) {
        buttons_[i] = button(moveButtons[i].first, moveButtons[i].second);
        moves->addWidget(buttons_[i]);
    }
    grid->addWidget(excludedLabel, 1, 0);
    grid->addWidget(includedLabel, 1, 3);
    grid->addWidget(excluded_, 2, 0, 1, 2);
    grid->addLayout(moves, 2, 2);
    grid->addWidget(included_, 2, 3, 1, 2);
    grid->setRowStretch(2, 1);
    Body()->addWidget(group, 1);
    // Hiding the group hides everything inside it, so only the delete button has to be listed
    // besides it.
    settings_ = {group, delete_};

    connect(buttons_[0], &QAbstractButton::clicked, this, [this]() { Move(ListBoxMoveSelectedItems, *included_, *excluded_); });
    connect(buttons_[1], &QAbstractButton::clicked, this, [this]() { Move(ListBoxMoveSelectedItems, *excluded_, *included_); });
    connect(buttons_[2], &QAbstractButton::clicked, this, [this]() { Move(ListBoxMoveAllItems, *included_, *excluded_); });
    connect(buttons_[3], &QAbstractButton::clicked, this, [this]() { Move(ListBoxMoveAllItems, *excluded_, *included_); });
    // Up and down work within the included list alone, whose row order is the element order
    // SaveTemplate stores.
    connect(buttons_[4], &QAbstractButton::clicked, this, [this]() {
        ListBoxMoveSelectionUp(*included_);
        Modified();
        UpdateMoveButtons();
    });
    connect(buttons_[5], &QAbstractButton::clicked, this, [this]() {
        ListBoxMoveSelectionDown(*included_);
        Modified();
        UpdateMoveButtons();
    });
    // The combos on this page use activated, which fires for user choices only. Filling them from
    // code therefore needs no guard flag, unlike currentIndexChanged.
    connect(templates_, &QComboBox::activated, this, &CTrendingSetupView::OnTemplateChanged);
    connect(filters_, &QComboBox::activated, this, [this](int index) {
        // The NONE entry carries a null object, so choosing it leaves filter_ empty and
        // SaveTemplate passes null as the result filter.
        filter_ = QelPtr<QelTrendFilter>::Share(static_cast<QelTrendFilter*>(ComboObject(*filters_, index)));
        Modified();
    });
    connect(xAxis_, &QComboBox::activated, this, [this]() { Modified(); });
    connect(setup, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->ShowPage(kFilterPage, true);
    });
    connect(add, &QAbstractButton::clicked, this, &CTrendingSetupView::OnAdd);
    connect(delete_, &QAbstractButton::clicked, this, &CTrendingSetupView::OnDelete);
    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, &CTrendingSetupView::OnBack);
    connect(AddButton(kSave, QStringLiteral("Сохр.")), &QAbstractButton::clicked, this, &CTrendingSetupView::OnSave);
}

// Both sets are fetched once and kept. The filter set has to be there before RefreshTemplates,
// because loading a template also fills the result filter combo from it.
bool CTrendingSetupView::EnterPage() {
    if (QelSystem* system = Context().system) {
        if (!filterSet_) system->GetTrendFilterTemplates(filterSet_.Out());
        if (!set_) system->GetTrendTemplates(set_.Out());
    }
    RefreshTemplates();
    // LoadTemplate updates the buttons only when a template is current, so this call covers the
    // disabled case.
    UpdateMoveButtons();
    return true;
}

// Reads the template list and the active template again and shows the active one. Edits that were
// not saved are lost, since all fields are reloaded and modified_ is cleared.
void CTrendingSetupView::RefreshTemplates() {
    QelPtr<QelCollection> list;
    current_ = {};
    if (set_) {
        set_->GetList(list.Out());
        set_->GetActive(current_.Out());
    }
    templates_->clear();
    listed_.clear();
    // Entry 0 has a null object and means that no template is in use; other code relies on it
    // staying first.
    AddComboObject(*templates_, u"Trending Disabled", nullptr);
    templates_->setCurrentIndex(0);
    for (auto& [object, name] : NamedItems(list.Get())) {
        AddComboObject(*templates_, name, object.Get());
        listed_.push_back(object);
        // The active template is recognised by object identity, not by name. Setting the index
        // does not emit activated, so LoadTemplate is called explicitly after the loop.
        if (object.Get() == static_cast<QelObject*>(current_.Get())) templates_->setCurrentIndex(templates_->count() - 1);
    }
    LoadTemplate();
    ShowGraphSettings(static_cast<bool>(current_));
    // Comes last so that nothing done while loading leaves the page marked as modified.
    modified_ = false;
}

// Puts the page in its neutral state: all detectable elements excluded, none included, and the
// axis on the test number. LoadTemplate then applies the template on top.
void CTrendingSetupView::FillChoices() {
    excluded_->clear();
    included_->clear();
    xAxis_->clear();
    std::vector<std::u16string> detectable;
    ReadUserSettingList(Context().system, u"General", u"DetectableElements", detectable);
    for (const std::u16string& e : detectable) excluded_->addItem(Q(e));
    xAxis_->addItem(QStringLiteral("Test Number"), 0);
    // Index and data are equal for all nine entries, 0 to 8. LoadTemplate selects by index and
    // SaveTemplate reads the data, so an entry inserted in between would break the match.
    for (int k = 1; k <= 8; ++k) xAxis_->addItem(Q(plat::Format(Context().String(kTestNameString).c_str(), k)), k);
    xAxis_->setCurrentIndex(0);
}

// Shows current_, or the neutral state when it is null. It neither asks about pending edits nor
// changes modified_; that is left to the callers.
void CTrendingSetupView::LoadTemplate() {
    FillChoices();
    filter_ = {};
    if (current_) {
        current_->GetResultFilter(filter_.Out());
        const int axis = current_->GetXAxis();
        // A stored axis outside the nine entries, such as 9 or -1, falls back to the test number.
        xAxis_->setCurrentIndex(axis >= 0 && axis < xAxis_->count() ? axis : 0);
        QelPtr<QelCollection> elements;
        // Stays 0 when the elements or their count cannot be read, so the included list remains
        // empty.
        int n = 0;
        if (current_->GetElements(elements.Out()) >= 0 && elements) elements->GetCount(&n);
        for (int i = 0; i < n; ++i) {
            std::u16string text;
            // An unreadable element is skipped and the rest are still loaded.
            if (GetItemCString(elements.Get(), i, text) < 0) continue;
            included_->addItem(Q(text));
            // Moves the element over by name, ignoring case. With Fe, Cu and Zn detectable and
            // "cu" stored, cu is included while Fe and Zn stay excluded. An element that is no
            // longer detectable is still included. Counting down keeps the remaining indexes valid
            // after a removal, and takeItem passes ownership, hence the delete.
            for (int j = excluded_->count() - 1; j >= 0; --j)
                if (plat::EqualsNoCase(excluded_->item(j)->text().toStdU16String(), text)) delete excluded_->takeItem(j);
        }
        UpdateMoveButtons();
    }
    // Has to follow the reading of filter_, which decides the entry to select.
    FillResultFilterCombo();
}

// Rebuilds the combo from the filter set, with NONE as entry 0. listedFilters_ holds the
// references for the bare pointers in the entries.
void CTrendingSetupView::FillResultFilterCombo() {
    QelPtr<QelCollection> list;
    if (filterSet_) filterSet_->GetList(list.Out());
    filters_->clear();
    listedFilters_.clear();
    AddComboObject(*filters_, u"NONE", nullptr);
    filters_->setCurrentIndex(0);
    for (auto& [object, name] : NamedItems(list.Get())) {
        AddComboObject(*filters_, name, object.Get());
        listedFilters_.push_back(object);
        // Compares objects, not names, so a filter with the same name as another is not mistaken
        // for it.
        if (filter_ && object.Get() == static_cast<QelObject*>(filter_.Get()))
            filters_->setCurrentIndex(filters_->count() - 1);
    }
}

// False is returned only when the included list is empty, and then before anything is written;
// modified_ stays set and callers keep the user on the page.
bool CTrendingSetupView::SaveTemplate() {
    if (templates_->currentIndex() > 0) {
        if (included_->count() == 0) {
            Context().Ask(this, kNoElement, u"", plat::gui::MB_OK);
            return false;
        }
        if (!current_)
            current_ = QelPtr<QelTrendTemplate>::Share(
                static_cast<QelTrendTemplate*>(ComboObject(*templates_, templates_->currentIndex())));
        QelPtr<QelVariantList> elements;
        if (current_ && CreateVariantList(elements.Out()) >= 0 && elements) {
            current_->SetXAxis(xAxis_->currentData().toInt());
            current_->SetResultFilter(filter_.Get());
            // Rows are added from top to bottom, so the order set with the up and down buttons is
            // the order stored.
            for (int i = 0; i < included_->count(); ++i)
                elements->Add(plat::Variant::FromString(included_->item(i)->text().toStdU16String()));
            current_->SetElements(elements.Get());
            // Saving a template also makes it the active one, so RefreshTemplates selects it on
            // the next visit.
            if (set_) set_->SetActive(current_.Get());
        }
    }
    modified_ = false;
    return true;
}

void CTrendingSetupView::ShowGraphSettings(bool show) {
    for (QWidget* w : settings_) w->setVisible(show);
}

// Has to run after any change of content or selection. With three included elements and two
// selected, "<" and "<<" are enabled but "^" and "V" are not, as these need exactly one selected
// row.
void CTrendingSetupView::UpdateMoveButtons() {
    const int includedSelected = static_cast<int>(included_->selectedItems().size());
    buttons_[0]->setEnabled(includedSelected > 0);
    buttons_[1]->setEnabled(!excluded_->selectedItems().isEmpty());
    buttons_[2]->setEnabled(included_->count() > 0);
    buttons_[3]->setEnabled(excluded_->count() > 0);
    buttons_[4]->setEnabled(includedSelected == 1);
    buttons_[5]->setEnabled(includedSelected == 1);
}

// The buttons are updated explicitly because "<<" and ">>" depend on the number of rows, which can
// change without a selection signal.
void CTrendingSetupView::Move(void (*move)(QListWidget&, QListWidget&), QListWidget& from, QListWidget& to) {
    move(from, to);
    Modified();
    UpdateMoveButtons();
}

// True means the caller may go on, either with nothing pending or after the answer No. Cancel
// gives false, and so does Yes when SaveTemplate refuses an empty included list.
bool CTrendingSetupView::AskBeforeLeaving() {
    if (!modified_) return true;
    const int answer = AskSaveChanges(Context(), this, kSaveQuestion);
    if (answer == plat::gui::IDCANCEL) return false;
    if (answer == plat::gui::IDYES) return SaveTemplate();
    return true;
}

void CTrendingSetupView::OnTemplateChanged(int index) {
    if (!AskBeforeLeaving()) {
        // The combo shows the template the page still edits.
        for (int i = 0; i < templates_->count(); ++i)
            if (ComboObject(*templates_, i) == static_cast<QelObject*>(current_.Get())) templates_->setCurrentIndex(i);
        return;
    }
    // Switched only after the question, because SaveTemplate writes into the template held by
    // current_. LoadTemplate below then reads the new one.
    current_ = QelPtr<QelTrendTemplate>::Share(static_cast<QelTrendTemplate*>(ComboObject(*templates_, index)));
    ShowGraphSettings(static_cast<bool>(current_));
    LoadTemplate();
}

// Pending edits are settled first, while current_ is still the template they belong to. A
// cancelled name prompt or a failed Create leaves the selection unchanged.
void CTrendingSetupView::OnAdd() {
    if (!AskBeforeLeaving()) return;
    std::u16string name;
    if (!set_ || !AskNewTemplateName(Context(), this, *templates_, name)) return;
    QelPtr<QelTrendTemplate> created;
    if (set_->Create(name.c_str(), created.Out()) < 0 || !created) return;
    current_ = created;
    AddListedObject(*templates_, listed_, name, created.Get());
    ShowGraphSettings(true);
    // LoadTemplate is not called, so elements, axis and filter stay as shown. Marking the page
    // modified lets a later save write them into the new template.
    Modified();
}

void CTrendingSetupView::OnDelete() {
    if (!AskAndDelete(Context(), this, [this] { return set_ && current_ ? set_->Delete(current_.Get()) : plat::E_POINTER; }))
        return;
    // The entry has to be removed while it is still selected; after the index goes to 0 the same
    // call would remove "Trending Disabled".
    templates_->removeItem(templates_->currentIndex());
    templates_->setCurrentIndex(0);
    current_ = {};
    ShowGraphSettings(false);
    // With current_ null this returns the lists, the axis and the filter combo to their neutral
    // state.
    LoadTemplate();
}

// Stays on the page when SaveTemplate refuses an empty included list.
void CTrendingSetupView::OnSave() {
    if (modified_ && !SaveTemplate()) return;
    // Needed even without edits, since choosing another template does not call Modified. Entry 0
    // passes null, so that no template is active.
    if (set_) set_->SetActive(templates_->currentIndex() > 0 ? current_.Get() : nullptr);
    if (filterSet_) filterSet_->Commit();
    ToDataPage();
}

// Answering No leaves the page without writing the edits; Cancel, or a refused save, keeps it
// open.
void CTrendingSetupView::OnBack() {
    if (!AskBeforeLeaving()) return;
    ToDataPage();
}

void CTrendingSetupView::ToDataPage() {
    if (Context().mainDialog) Context().mainDialog->OnDataButton();
}
