// The record selection page: the library's records, the factory library's modified ones marked,
// and what the user does with the selected one.
#include "libraries/SelectGradeDlg.h"
#include "pages/PageText.h"
#include "common/FileOps.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelSystemControl.h"
#include "libraries/EditLibrary.h"
#include "libraries/LibInputDlg.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// Lists the records of one library and lets the user open, choose, rename or delete the selected
// one. SetModes belongs before SetLibrary, since the standard flag decides which library list is
// read. SetLibrary fills the list and ends in OnSelectionChange, which keeps m_selectedName, the
// state that the button handlers and EnterPage work from. That name is the displayed text and may
// carry a star, so it is stripped before a path is looked up. A chosen record either sends the
// user back to the page that asked for it or is opened in the owner.
constexpr int kPassFailPage = 29;
constexpr int kEditorPage = 23;
constexpr int kNamePage = 24;

// Without a system control the feature counts as switched off.
bool BeamRangeGrading(const PageContext& context) {
    return context.systemControl && context.systemControl->IsBeamRangeGradingEnabled();
}

// Removes every star and not just a trailing one, turning the displayed "A*" back into the record
// name "A".
std::u16string WithoutStar(std::u16string name) {
    std::erase(name, u'*');
    return name;
}

}  // namespace

CSelectGradeDlg::CSelectGradeDlg(const PageContext& context, QWidget* parent)
    : CSelectGradeDlg(context, kDialogId, parent) {}

CSelectGradeDlg::CSelectGradeDlg(const PageContext& context, int templateId, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), context_(context) {
    Build();
}

// Creates the controls and arranges them by template: kChildTemplate puts rename and delete under
// the list and hides select and back, while other templates stack the buttons beside it. The
// signals are connected last, so nothing here triggers a handler.
void CSelectGradeDlg::Build() {
    auto button = [this](int id, int text) {
        auto* b = new CK73Button(this);
        b->setText(Q(context_.String(text)));
        plat::gui::SetControlId(b, id);
        b->setMinimumSize(110, 30);
        return b;
    };
    caption_ = new QLabel(this);
    plat::gui::SetControlId(caption_, kCaption);
    list_ = new QListWidget(this);
    plat::gui::SetControlId(list_, kList);
    // Sorting makes item 0 the first name in order, which SetLibrary relies on when it picks a
    // default.
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    alert_ = new QPlainTextEdit(this);
    plat::gui::SetControlId(alert_, kAlertEdit);
    alert_->setFixedHeight(56);
    alert_->installEventFilter(this);
    select_ = button(kSelect, 199);
    rename_ = button(kRename, 162);
    delete_ = button(kDelete, 200);
    back_ = button(kBack, 134);
    new_ = button(kNew, 140);
    new_->hide();  // the library editor's add is the way to a new record
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(caption_, 0, 0, 1, 2);
    if (TemplateId() == kChildTemplate) {
        // Beside the library list: a standard opens as it is chosen, the editor's back leaves.
        layout->setContentsMargins(4, 8, 4, 8);
        layout->addWidget(list_, 1, 0, 6, 2);
        layout->addWidget(rename_, 7, 0);
        layout->addWidget(delete_, 7, 1);
        for (CK73Button* b : {rename_, delete_}) b->setMinimumWidth(80);
        select_->hide();
        back_->hide();
    } else {
        layout->addWidget(list_, 1, 0, 6, 1);
        layout->addWidget(select_, 1, 1);
        layout->addWidget(rename_, 2, 1);
        layout->addWidget(delete_, 3, 1);
        layout->addWidget(back_, 4, 1);
    }
    // Both check boxes are made together and for this template alone, so a test of applyTimes_
    // elsewhere covers applyThreshold_ too.
    if (TemplateId() == kDialogId) {
        applyTimes_ = new QCheckBox(QStringLiteral("Применить время сортировки"), this);
        plat::gui::SetControlId(applyTimes_, kApplyTimes);
        applyThreshold_ = new QCheckBox(QStringLiteral("Применить порог. значения совпадения"), this);
        plat::gui::SetControlId(applyThreshold_, kApplyThreshold);
        layout->addWidget(applyTimes_, 7, 0, 1, 2);
        layout->addWidget(applyThreshold_, 8, 0, 1, 2);
    }
    layout->addWidget(alert_, 9, 0, 1, 2);
    layout->setRowStretch(6, 1);
    layout->setColumnStretch(0, 1);
    Attach(alert_, context_);
    SetGrade({});
    connect(list_, &QListWidget::itemSelectionChanged, this, &CSelectGradeDlg::OnSelectionChange);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnSelect(); });
    connect(select_, &QAbstractButton::clicked, this, &CSelectGradeDlg::OnSelect);
    connect(back_, &QAbstractButton::clicked, this, &CSelectGradeDlg::OnBack);
    connect(rename_, &QAbstractButton::clicked, this, &CSelectGradeDlg::OnRename);
    connect(delete_, &QAbstractButton::clicked, this, &CSelectGradeDlg::OnDelete);
    connect(new_, &QAbstractButton::clicked, this, &CSelectGradeDlg::OnNew);
}

// The cast gives null when the page is absent or of another type, and OnRename then does nothing.
void CSelectGradeDlg::LinkPages(SetupContainer& container) {
    m_namePage = dynamic_cast<CLibInputDlg*>(container.Page(kNamePage));
}

// Leave clears the first two flags when a choice ends, but the standard flag stays until the next
// call here.
void CSelectGradeDlg::SetModes(bool selectMode, bool second, bool standardMode) {
    selectMode_ = selectMode;
    second_ = second;
    standardMode_ = standardMode;
}

// The pointer is borrowed: callers must not release it, and must expect null when there is no
// manager or it yields no list.
QelGradeLibraryList* CSelectGradeDlg::GetLibraryList() const {
    QelGradeLibraryManager* manager = context_.gradeLibraries;
    QelGradeLibraryList* list = nullptr;
    if (!manager) return nullptr;
    if (standardMode_) manager->GetStandardLibraryList(&list);
    else manager->GetGradeLibraryList(&list);
    if (list) list->Release();  // the manager keeps it
    return list;
}

void CSelectGradeDlg::SetEnabled(int id, bool on) {
    if (auto* b = plat::gui::FindControl<QWidget>(this, id)) b->setEnabled(on);
}

void CSelectGradeDlg::SetLibrary(const std::u16string& library) {
    library_ = library;
    // Clearing and filling the list would otherwise fire selection changes halfway, and in
    // standard mode each of them could open a record. The one call at the end replaces them.
    const QSignalBlocker quiet(list_);
    list_->clear();
    QelGradeLibraryList* libraries = GetLibraryList();
    factory_ = libraries && libraries->IsFactoryLibrary(library.c_str());
    std::vector<std::u16string> files;
    if (libraries)
        libraries->GetRecordFiles(0, library.c_str(), standardMode_ ? kStandardRecordFiles : kGradeRecordFiles, files);
    for (const std::u16string& path : files) {
        std::u16string folder, file;
        SplitPath(path, folder, file);
        // The cut to 256 characters comes before the star is added, so a long name cannot lose its
        // mark.
        std::u16string name = RemoveExtension(file).substr(0, 256);
        // factory_ can be true only when libraries is not null, so no further check is needed
        // here.
        if (factory_ && libraries->IsModifiedRecord(path.c_str())) name += u"*";
        list_->addItem(Q(name));
    }
    if (list_->count() > 0) {
        // With signals blocked, m_selectedName still holds the earlier choice. Standard mode
        // selects the same name again if this library has it; otherwise the first record is taken.
        QList<QListWidgetItem*> same = list_->findItems(Q(m_selectedName), Qt::MatchExactly);
        list_->setCurrentItem(standardMode_ && !same.isEmpty() ? same.front() : list_->item(0));
    }
    OnSelectionChange();
}

std::u16string CSelectGradeDlg::SelectedPlainName() const { return WithoutStar(m_selectedName); }

// Brings the name, the alert text's record and the buttons in line with the list. With no
// selection the name is emptied, which the other methods take to mean that nothing is chosen.
void CSelectGradeDlg::OnSelectionChange() {
    QListWidgetItem* item = list_->currentItem();
    if (item && item->isSelected()) {
        m_selectedName = U(item->text());
        const bool starred = m_selectedName.find(u'*') != std::u16string::npos;
        QelGradeLibraryList* libraries = GetLibraryList();
        const std::u16string key = libraries ? libraries->ResolveRecordPath(library_.c_str(), SelectedPlainName().c_str(), 1)
                                             : std::u16string();
        SetGrade(key);
        SetEnabled(kRename, !factory_);
        // Records of a factory library cannot be renamed, and deleting there means reverting, so
        // it needs a modified record: "A" disables both buttons, "A*" enables delete alone.
        SetEnabled(kDelete, !factory_ || starred);
        SetEnabled(kSelect, true);
        if (standardMode_) OnSelect();
    } else {
        SetGrade({});
        m_selectedName.clear();
        for (int id : {kRename, kDelete, kSelect}) SetEnabled(id, false);
        // Beside an empty list the composition pane shows no standard (not the last library's).
        if (standardMode_ && m_owner) m_owner->ShowGradeChemistry({}, false);
    }
}

bool CSelectGradeDlg::EnterPage() {
    caption_->setText(Q(context_.String(standardMode_ ? 657 : 313)));
    // The two check boxes matter only while a record is being chosen for the other page and beam
    // range grading is on.
    const bool checks = selectMode_ && BeamRangeGrading(context_);
    rename_->setVisible(!selectMode_);
    delete_->setVisible(!selectMode_);
    if (applyTimes_) applyTimes_->setVisible(checks), applyThreshold_->setVisible(checks);
    select_->setText(Q(context_.String(199)));
    rename_->setText(Q(context_.String(162)));
    back_->setText(Q(context_.String(134)));
    Show(!standardMode_);
    const bool selected = !m_selectedName.empty();
    if (selected) {
        QelGradeLibraryList* libraries = GetLibraryList();
        const std::u16string path =
            libraries ? libraries->ResolveRecordPath(library_.c_str(), SelectedPlainName().c_str(), 1) : std::u16string();
        // The library itself is asked whether the record is modified, so the button does not
        // depend on the star put in the list earlier.
        const bool modified = libraries && libraries->IsModifiedRecord(path.c_str());
        delete_->setText(factory_ ? QStringLiteral("Revert") : Q(context_.String(200)));
        SetEnabled(kDelete, !factory_ || modified);
        SetEnabled(kRename, !factory_);
    } else {
        delete_->setText(Q(context_.String(200)));
        SetEnabled(kDelete, false);
        SetEnabled(kRename, false);
    }
    SetEnabled(kSelect, selected);
    if (!standardMode_) alert_->setEnabled(selected);
    return true;
}

// EnterPage runs a second time because OnSelectionChange may empty m_selectedName and, in standard
// mode, clears selectMode_ through OnSelect. Captions, visibility and button states depend on
// both.
void CSelectGradeDlg::RefreshPage() {
    EnterPage();
    OnSelectionChange();
    EnterPage();
}

void CSelectGradeDlg::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

// Stores the alert text as soon as its field loses focus, so no save button is needed. The edit is
// committed before it is stored, and the event is then passed on to the base class.
bool CSelectGradeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == alert_ && event->type() == QEvent::FocusOut) {
        CommitEditedText();
        StoreText();
    }
    return CSetupBaseFormView::eventFilter(watched, event);
}

// Ends a choosing session. Callers that still need selectMode_ to find the next page must copy it
// first.
void CSelectGradeDlg::Leave() {
    selectMode_ = false;
    second_ = false;
}

// Ends in one of three ways: an empty selection outside standard mode cancels, a choice in select
// mode returns to kPassFailPage, and anything else opens the record in the owner.
void CSelectGradeDlg::OnSelect() {
    const bool selected = !m_selectedName.empty();
    if (!selected && !standardMode_) {
        m_nResult = kResultCancelled;
        const bool toPassFail = selectMode_;
        Leave();
        if (m_pContainer) m_pContainer->ShowPage(toPassFail ? kPassFailPage : kEditorPage, true);
        return;
    }
    // Reset on each confirmed choice, so ticks from an earlier one do not carry over when the
    // check boxes do not apply.
    m_applyTestTime = m_applyThreshold = false;
    if (selectMode_ && applyTimes_ && BeamRangeGrading(context_)) {
        m_applyTestTime = applyTimes_->isChecked();
        m_applyThreshold = applyThreshold_->isChecked();
    }
    m_nResult = kResultConfirmed;
    if (selectMode_) {
        Leave();
        if (m_pContainer) m_pContainer->ShowPage(kPassFailPage, true);
        return;
    }
    Leave();
    QelGradeLibraryList* libraries = GetLibraryList();
    const std::u16string name = SelectedPlainName();
    const std::u16string path =
        !name.empty() && libraries ? libraries->ResolveRecordPath(library_.c_str(), name.c_str(), 1) : std::u16string();
    if (m_owner) m_owner->ShowGradeChemistry(path, false);
}

void CSelectGradeDlg::OnBack() {
    m_nResult = kResultCancelled;
    // Copied before Leave clears it; otherwise the user would always land on the editor page.
    const bool toPassFail = selectMode_;
    Leave();
    if (m_pContainer) m_pContainer->ShowPage(toPassFail ? kPassFailPage : kEditorPage, true);
}

// Only prepares the name page and shows it; the new name is entered there. Without a selection or
// a linked name page it does nothing.
void CSelectGradeDlg::OnRename() {
    if (m_selectedName.empty() || !m_namePage) return;
    QelGradeLibraryList* libraries = GetLibraryList();
    m_namePage->m_caption = context_.String(162);
    m_namePage->m_prompt = context_.String(682);
    m_namePage->m_context = libraries ? libraries->GetRecordPath(library_.c_str(), SelectedPlainName().c_str(), 1) : u"";
    // The file as it is on disk, letter case and all.
    if (libraries) m_namePage->m_context = libraries->ResolveRecordPath(library_.c_str(), SelectedPlainName().c_str(), 1);
    // The displayed name can serve as it is: stars are added only in factory libraries, where the
    // rename button is disabled.
    m_namePage->m_editText = m_selectedName;
    m_namePage->m_requestMode = CLibInputDlg::kRenameRecord;
    m_namePage->m_owner = m_owner;
    m_namePage->m_selectOwner = this;
    m_namePage->SetModeFlags(false, false, standardMode_);
    m_namePage->RefreshPage();
    if (m_pContainer) m_pContainer->ShowPage(kNamePage, true);
}

// Asks first, then deletes the record's file. For a factory library the same deletion is the
// revert, hence the different question and the name shown without its star.
void CSelectGradeDlg::OnDelete() {
    if (m_selectedName.empty()) return;
    const std::u16string plain = SelectedPlainName();
    const std::u16string question = factory_ ? plat::Format(context_.String(681).c_str(), plain.c_str())
                                             : plat::Format(context_.String(174).c_str(), m_selectedName.c_str());
    if (context_.Ask(this, question, {}, plat::gui::MB_YESNO | plat::gui::MB_ICONQUESTION) != plat::gui::IDYES) return;
    QelGradeLibraryList* libraries = GetLibraryList();
    const std::u16string path = libraries ? libraries->ResolveRecordPath(library_.c_str(), plain.c_str(), 1) : u"";
    // An unresolved path is treated like a failed deletion: the user gets a message, and the list
    // and selection stay as they were.
    if (path.empty() || !plat::DeleteFile(path)) {
        context_.Ask(this, context_.String(9362), {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    // A deleted record takes its alert text along; a reverted factory one keeps it.
    if (!factory_)
        if (QelGradeLibraryManager* manager = context_.gradeLibraries) manager->SetGradeAlertText(path.c_str(), u"");
    // Emptied before the list is rebuilt, so SetLibrary does not look for the deleted name and
    // falls back to the first record.
    m_selectedName.clear();
    SetLibrary(library_);  // a reverted factory record comes back pristine
    EnterPage();
}

void CSelectGradeDlg::OnNew() {
    if (m_owner) m_owner->OnAdd();
}

void CSelectGradeDlg::ReplaceName(const std::u16string& oldName, const std::u16string& newName) {
    // findItems returns a finished list of pointers, so changing texts and sorting inside the loop
    // does not disturb it. The item itself survives the sort and can be made current at its new
    // place.
    for (QListWidgetItem* item : list_->findItems(Q(oldName), Qt::MatchExactly)) {
        item->setText(Q(newName));
        list_->sortItems();
        list_->setCurrentItem(item);
    }
}
