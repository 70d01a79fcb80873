// Calibration methods page: lists the methods of the chosen mode and changes them through the
// mode manager; add and rename take their name from the text entry page.
#include "factory/FactoryMethodsDlg.h"
#include "interfaces/QelResults.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "pages/PageText.h"
#include "pages/SettingKeys.h"
#include "pages/SystemAccess.h"
#include "pages/TextEntryPage.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Preset before the property is read; a result still equal to it is not entered in alternates_.
constexpr int kNoAlternate = -2;
constexpr int kNamePrompt = 659;
constexpr int kNameInUse = 785;
constexpr int kAddFailed = 786;
constexpr int kRenameFailed = 787;
constexpr const char16_t* kAlternateMethodValue = u"AlternateCalibrationMethodID";


// The length test comes first, so a text shorter than the prefix fails at once. An empty prefix
// matches any text.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && plat::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

// Works from its arguments alone, so the rules can be checked without widgets; UpdateButtons feeds
// it the current row. Without a selected row the defaults of Buttons stand. Adding also needs a
// selection, because the new method is copied from the selected one.
CFactoryMethodsDlg::Buttons CFactoryMethodsDlg::ButtonsFor(bool selected, const std::u16string& name, int id,
                                                           const std::u16string& active,
                                                           const std::set<int>& alternates) {
    Buttons b;
    if (!selected) return b;
    const bool alternate = alternates.count(id) != 0;
    b.add = true;
    b.select = !plat::EqualsNoCase(name, active);
    b.rename = !alternate;
    // Method 0 can be renamed but not deleted. With alternates {3}, method 3 can be neither
    // renamed nor deleted, though it can still be selected while it is not the active one.
    b.remove = id != 0 && !alternate;
    return b;
}

// Builds the widgets and connections once and leaves the lists empty; EnterPage fills them. The
// widgets are children of the page, which deletes them.
CFactoryMethodsDlg::CFactoryMethodsDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    modes_ = new QComboBox(this);
    plat::gui::SetControlId(modes_, kModeList);
    active_ = new QLabel(QStringLiteral("<метод>"), this);
    plat::gui::SetControlId(active_, kActiveMethod);
    methods_ = new QListWidget(this);
    plat::gui::SetControlId(methods_, kMethodList);
    for (QWidget* w : std::initializer_list<QWidget*>{modes_, active_, methods_}) w->setFont(SetupFont16());
    auto button = [this](int id, const char16_t* text, void (CFactoryMethodsDlg::*slot)()) {
        auto* b = new CK73Button(this);
        b->setText(Q(text));
        plat::gui::SetControlId(b, id);
        connect(b, &QAbstractButton::clicked, this, slot);
        return b;
    };
    select_ = button(kSelectButton, u"Выбрать метод", &CFactoryMethodsDlg::OnSelect);
    add_ = button(kAddButton, u"Добавить метод", &CFactoryMethodsDlg::OnAdd);
    delete_ = button(kDeleteButton, u"Удалить метод", &CFactoryMethodsDlg::OnDelete);
    rename_ = button(kRenameButton, u"Переимен.метод", &CFactoryMethodsDlg::OnRename);
    // Kept in a local only, because UpdateButtons never changes the state of this button.
    CK73Button* back = button(kBackButton, u"Назад", &CFactoryMethodsDlg::OnBack);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Текущ.режим:"), this), 0, 0);
    top->addWidget(modes_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Текущ.метод:"), this), 1, 0);
    top->addWidget(active_, 1, 1);
    top->setColumnStretch(1, 1);
    auto* side = new QVBoxLayout;
    for (CK73Button* b : {select_, add_, delete_, rename_}) side->addWidget(b);
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(methods_, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(back);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(middle, 1);
    page->addLayout(bottom);

    // Fires for selections made in code as well as by the user, so UpdateButtons must cope with
    // having no current row.
    connect(methods_, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });
    // Only a real change of mode by the user gets through: filling_ screens out the signals
    // FillModes causes, and a negative index means that nothing is chosen. The new modeId_ must be
    // set before FillMethods, which lists the methods of that mode.
    connect(modes_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || index < 0) return;
        const int id = modes_->itemData(index).toInt();
        if (id == modeId_) return;
        modeId_ = id;
        FillMethods();
    });
}

std::optional<QColor> CFactoryMethodsDlg::GetBackgroundBrush(QWidget* control) {
    // Static texts are drawn on white.
    if (qobject_cast<QLabel*>(control)) return QColor(Qt::white);
    return std::nullopt;
}

// Runs on a plain entry and also on the return from the text entry page. In the second case
// m_nMode still holds the action BeginNameEntry stored, and the entered name is applied before the
// lists are read again.
bool CFactoryMethodsDlg::EnterPage() {
    const int action = m_nMode;
    // Cleared before the action is finished, so a later plain entry cannot repeat it.
    m_nMode = kNoAction;
    if (action != kNoAction) {
        TextEntryPage* input = TextInput();
        // A cancelled entry ends the action without effect.
        if (input && input->Saved()) {
            if (action == kAddAction)
                FinishAdd(input->EnteredText());
            else if (action == kRenameAction)
                FinishRename(input->EnteredText());
        }
    }
    // Must follow the finishing calls: they work on the modeId_ the name was entered for, and
    // FillModes sets it back to the current mode. FillMethods then needs the new value.
    FillModes();
    FillMethods();
    return true;
}

void CFactoryMethodsDlg::FillModes() {
    // Clearing, adding items and setting the index all emit currentIndexChanged; the flag keeps
    // that handler from changing modeId_ and refilling the methods halfway through.
    filling_ = true;
    modes_->clear();
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMode> current = context_.CurrentMode();
    modeId_ = current ? current->GetModeId() : -1;
    std::vector<int> ids;
    if (manager) manager->GetAllModes(ids);
    for (int id : ids) {
        QelPtr<QelMode> mode;
        if (!manager || FAILED(manager->GetMode(mode.Out(), id)) || !mode) continue;
        if (mode->GetModeValue(keys::ModeNotOffered) != 0) continue;
        modes_->addItem(Q(mode->GetCaption()), id);
    }
    // findData gives -1 if the current mode was left out above. The box then shows no choice,
    // while modeId_ still names the current mode and FillMethods lists its methods.
    modes_->setCurrentIndex(modes_->findData(modeId_));
    filling_ = false;
}

// Rebuilds the rows and alternates_ together, since ButtonsFor judges a row by both. If the
// manager or the list is unavailable, the page is left with no rows.
void CFactoryMethodsDlg::FillMethods() {
    methods_->clear();
    alternates_.clear();
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMethodList> list;
    if (manager && SUCCEEDED(manager->GetModeList(modeId_, list.Out())) && list) {
        int count = 0;
        list->GetCount(&count);
        for (int i = 0; i < count; ++i) {
            plat::IUnknown* object = nullptr;
            if (FAILED(GetItemObject(list.Get(), i, &object)) || !object) continue;
            // The casts are unchecked and rely on the list holding QelMode objects.
            auto method = QelPtr<QelMode>::Adopt(static_cast<QelMode*>(static_cast<QelObject*>(object)));
            // Passing the list as parent appends the item and hands it over, so clear() deletes
            // it.
            auto* item = new QListWidgetItem(Q(method->GetMethodName()), methods_);
            item->setData(Qt::UserRole, method->GetMethodId());
            if (method->GetModeValue(keys::ModeHasAlternateMethod) != 0) {
                // An alternate may stand before or after the method that names it, so the set is
                // complete only after the loop; ShowActive sets the buttons then.
                int alternate = kNoAlternate;
                GetIntProperty(method.Get(), kAlternateMethodValue, alternate);
                if (alternate != kNoAlternate) alternates_.insert(alternate);
            }
        }
    }
    ShowActive();
}

// Reads the active name from the mode again instead of assuming that an earlier change succeeded,
// then moves the selection to it.
void CFactoryMethodsDlg::ShowActive() {
    const QelPtr<QelMode> mode = context_.Mode(modeId_);
    activeName_ = mode ? mode->GetMethodName() : u"";
    active_->setText(Q(activeName_));
    // Takes the first row that begins with the active name, ignoring case. With no match, row
    // stays -1 and the selection is cleared.
    int row = -1;
    for (int i = 0; i < methods_->count() && row < 0; ++i)
        if (StartsWithNoCase(U(methods_->item(i)->text()), activeName_)) row = i;
    methods_->setCurrentRow(row);
    // Needed although the row signal also leads here: setCurrentRow emits nothing when the row
    // stays the same, yet activeName_ may have changed, as after OnSelect.
    UpdateButtons();
}

void CFactoryMethodsDlg::UpdateButtons() {
    QListWidgetItem* item = methods_->currentItem();
    const Buttons b = ButtonsFor(item != nullptr, item ? U(item->text()) : u"",
                                 item ? item->data(Qt::UserRole).toInt() : -1, activeName_, alternates_);
    select_->setEnabled(b.select);
    add_->setEnabled(b.add);
    delete_->setEnabled(b.remove);
    rename_->setEnabled(b.rename);
}

std::u16string CFactoryMethodsDlg::SelectedName() const {
    QListWidgetItem* item = methods_->currentItem();
    return item ? U(item->text()) : u"";
}

// The set of methods stays the same, so only the active name and the buttons are refreshed, not
// the list.
void CFactoryMethodsDlg::OnSelect() {
    if (!methods_->currentItem()) return;
    SelectMethodByName(context_.modeManager, modeId_, SelectedName().c_str());
    ShowActive();
}

// The whole list is read again, as both the rows and the set of alternates can differ afterwards.
void CFactoryMethodsDlg::OnDelete() {
    if (!methods_->currentItem()) return;
    DeleteMethodByName(context_.modeManager, modeId_, SelectedName().c_str());
    FillMethods();
}

void CFactoryMethodsDlg::OnAdd() { BeginNameEntry(kAddAction); }

void CFactoryMethodsDlg::OnRename() { BeginNameEntry(kRenameAction); }

// Looks the page up once and keeps the pointer. A missing container or a page of another type
// gives null, and the next call tries again.
TextEntryPage* CFactoryMethodsDlg::TextInput() {
    if (!m_pTextInput && m_pContainer) m_pTextInput = dynamic_cast<TextEntryPage*>(m_pContainer->Page(kTextEntryPage));
    return m_pTextInput;
}

void CFactoryMethodsDlg::BeginNameEntry(Action action) {
    if (!methods_->currentItem()) return;
    TextEntryPage* input = TextInput();
    if (!input || !m_pContainer) return;
    // Kept as a member because the action is finished in a later EnterPage: it is the method to
    // copy for an add and the one to rename for a rename.
    sourceName_ = SelectedName();
    // Set only after the checks above, so a start that fails leaves no action pending.
    m_nMode = action;
    input->BeginEntry(context_.String(kNamePrompt), sourceName_, kPageIndex);
    m_pContainer->ShowPage(kTextEntryPage, true);
}

// Makes the source method active, creates the copy, then makes the earlier method active again.
void CFactoryMethodsDlg::FinishAdd(const std::u16string& text) {
    if (text.empty()) {
        Message(kAddFailed);
        return;
    }
    QelModeManager* manager = context_.modeManager;
    if (!manager) return;
    const QelPtr<QelMode> mode = context_.Mode(modeId_);
    const std::u16string before = mode ? mode->GetMethodName() : u"";
    // The new method copies the active one: the source is made active for the copy.
    SelectMethodByName(context_.modeManager, modeId_, sourceName_.c_str());
    QelPtr<QelMode> created;
    const plat::HRESULT hr = manager->CreateMethod(created.Out(), modeId_, plat::Trim(text).c_str(), 1);
    // Runs after a failed creation too. The result was stored in hr beforehand, so this call does
    // not affect which message appears.
    SelectMethodByName(context_.modeManager, modeId_, before.c_str());
    if (FAILED(hr)) Message(hr == QEL_E_ALREADY_EXISTS ? kNameInUse : kAddFailed);
}

void CFactoryMethodsDlg::FinishRename(const std::u16string& text) {
    const std::u16string name = plat::Trim(text);
    if (name.empty()) {
        Message(kRenameFailed);
        return;
    }
    // Compares the trimmed name without case, so renaming "Steel" to " steel " is reported as in
    // use and never reaches the manager.
    if (plat::EqualsNoCase(name, sourceName_)) {
        Message(kNameInUse);
        return;
    }
    const plat::HRESULT hr = RenameMethodByName(context_.modeManager, modeId_, sourceName_.c_str(), name.c_str());
    if (FAILED(hr)) Message(hr == QEL_E_ALREADY_EXISTS ? kNameInUse : kRenameFailed);
}

// The text stays in a local so that its pointer is valid during the call. Without a system control
// nothing is shown.
void CFactoryMethodsDlg::Message(int id) {
    const std::u16string text = context_.String(id);
    if (QelSystemControl* control = context_.systemControl) control->ShowMessage(text.c_str());
}

void CFactoryMethodsDlg::OnBack() {
    if (QelEngine* engine = context_.Engine()) engine->Refresh();
    if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
}
