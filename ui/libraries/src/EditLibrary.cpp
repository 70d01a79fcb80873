// The library editor page, and the sink of the grade-library manager's imports and exports.
#include "libraries/EditLibrary.h"
#include "pages/PageText.h"
#include "StandardLibrarySteps.h"
#include "common/DataFile.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "common/SharedNames.h"
#include "interfaces/QelEvent.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Shows the grade libraries or, with standards_ set, the calibration-standard libraries, and leads
// from a chosen one to its records. Names are asked on the name page: AskName fills it and notes
// an action, and the next EnterPage finishes that action for standards before the list is rebuilt.
// Grades are then picked and edited on pages of their own, standards in two panes embedded here,
// and in that mode the import and export buttons create and delete a library instead. During
// imports and exports the manager calls back into GradeMgrHelper, which puts its questions,
// summary and errors to the user.
constexpr int kChooseLibrary = 165;
constexpr int kNotInFactory = 816;
constexpr int kTooManyRecords = 139;
constexpr int kNoFactoryRename = 161;
constexpr int kExportFailed = 690;
constexpr int kExported = 474;
constexpr int kExtendFactory = 688;
constexpr int kCsvFilter = 470;
// Asked after a refused row of an import (the row's grade is left out when the user goes on).
constexpr int kSkipGradeQuestion = 9720;
constexpr int kDeleteLibraryQuestion = 758;
constexpr int kDeleteFailed = 9362;
// Container page numbers. The hub, name, selection and editor values repeat the kPageIndex of
// those page classes (1, 24, 25 and 26), so a change there must be made here too.
constexpr int kTestConditionsPage = 0;
constexpr int kHubPage = 1;
constexpr int kPassFailPage = 29;
constexpr int kNamePage = 24;
constexpr int kSelectionPage = 25;
constexpr int kEditorPage = 26;
constexpr int kLastOfferedElement = 95;



// A null event gives an empty text, so callers can join the parts without checking.
std::u16string Property(QelEvent* result, const char16_t* name) {
    std::u16string text;
    if (result) GetEventPropertyString(result, name, text);
    return text;
}

}  // namespace

// The sink comes back as a bare pointer and is read as a GradeMgrHelper. The page has several base
// classes, so whoever registers it must cast to GradeMgrHelper first; passing plain `this` could
// give the address of another base. Without a sink the answer is 1.
int GradeMgrCallback(void* sink, int kind, QelEvent* result) {
    return sink ? static_cast<GradeMgrHelper*>(sink)->OnManagerCallback(kind, result) : 1;
}

// Puts the error's context, its message and, on request, the question whether to go on into one
// text, with an empty line after the first two parts.
std::u16string GradeMgrHelper::BuildErrorText(QelEvent* result, bool withQuestion) {
    std::u16string text = Property(result, u"ERR_CONTEXT") + u"\n\n" + Property(result, u"ERR_MSG") + u"\n\n";
    if (withQuestion) text += helperContext_.String(question_);
    return text;
}

int GradeMgrHelper::OnManagerCallback(int kind, QelEvent* result) {
    QWidget* window = HelperWindow();
    switch (kind) {
    case kCallbackQuestion:
        // The user's Yes or No becomes the answer the manager gets: Yes continues the operation,
        // No stops it.
        return helperContext_.Ask(window, BuildErrorText(result, true), {}, plat::gui::MB_YESNO) == plat::gui::IDYES
                   ? kAnswerContinue
                   : kAnswerStop;
    case kCallbackSummary: {
        int imported = 0, skipped = 0;
        if (result) GetEventPropertyInt(result, u"NUMIMPORTED", imported), GetEventPropertyInt(result, u"NUMSKIPPED", skipped);
        std::u16string text = helperContext_.String(summary_);
        // The resource text marks its numbers as "%1!d!" and "%2!d!", five characters each, which
        // is the length replaced. With 12 imported and 3 skipped, "%1!d!/%2!d!" becomes "12/3". A
        // mark the text does not hold is passed over.
        for (auto [mark, value] : {std::pair{u"%1!d!", imported}, std::pair{u"%2!d!", skipped}})
            if (const auto at = text.find(mark); at != std::u16string::npos)
                text.replace(at, 5, plat::Format(u"%d", value));
        helperContext_.Ask(window, text, {}, plat::gui::MB_OK);
        return 1;
    }
    case kCallbackError:
        // Only the first error of an operation is shown.
        if (m_bErrorShown) return 1;
        // An error that comes without an event has no details to show, so the general failure text
        // stands in.
        helperContext_.Ask(window, result ? BuildErrorText(result, false) : helperContext_.String(failure_), {},
                           plat::gui::MB_OK);
        m_bErrorShown = true;
        return 1;
    case kCallbackNotImported: helperContext_.Ask(window, helperContext_.String(notImported_), {}, plat::gui::MB_OK); return 1;
    default: return 1;
    }
}

CEditLibrary::CEditLibrary(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), GradeMgrHelper(context, 686, kSkipGradeQuestion, 683, 684), context_(context) {
    Build();
}

void CEditLibrary::Build() {
    auto button = [this](int id) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, id);
        b->setMinimumHeight(28);
        return b;
    };
    label_ = new QLabel(this);
    plat::gui::SetControlId(label_, kLabel);
    list_ = new QListWidget(this);
    plat::gui::SetControlId(list_, kList);
    edit_ = button(kEditExisting);
    add_ = button(kAdd);
    rename_ = button(kRename);
    rename_->setText(Q(context_.String(162)));
    import_ = button(kImport);
    export_ = button(kExport);
    back_ = button(kBack);
    back_->setText(Q(context_.String(134)));
    // The two child panes serve the standards mode only. They are built once, start hidden, and
    // RefreshPage shows or hides them by mode.
    embeddedSelect_ = new CSelectGradeDlg(context_, CSelectGradeDlg::kChildTemplate, this);
    plat::gui::SetControlId(embeddedSelect_, kSelectChild);
    embeddedSelect_->m_owner = this;
    embeddedSelect_->setMaximumWidth(180);  // the composition needs the room
    embeddedEditor_ = new CGridEditDlg(context_, kEditorChild, this);
    plat::gui::SetControlId(embeddedEditor_, kEditorChild);
    embeddedEditor_->SetEditMode(true, false);
    embeddedSelect_->hide();
    embeddedEditor_->hide();
    // The pane's "Назад" lets its standard go: the list chooses none, so a tap opens it again.
    if (auto* paneBack = plat::gui::FindControl<QAbstractButton>(embeddedEditor_, CGridEditDlg::kBackButton))
        connect(paneBack, &QAbstractButton::clicked, this, [this] {
            if (standards_) embeddedSelect_->List()->clearSelection();
        });

    auto* left = new QVBoxLayout;
    left->addWidget(label_);
    left->addWidget(list_, 1);
    for (CK73Button* b : {edit_, add_, rename_, import_, export_}) left->addWidget(b);
    auto* backRow = new QHBoxLayout;
    backRow->addSpacing(30);
    backRow->addWidget(back_);
    backRow->addStretch();
    back_->setMinimumWidth(80);
    left->addLayout(backRow);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 10, 10, 10);
    // The library column keeps its fixed width (stretch 0); the spare width goes to the panes at 2
    // to 4, with the record list capped at 180 pixels.
    layout->addLayout(left, 0);
    layout->addWidget(embeddedSelect_, 2);
    layout->addWidget(embeddedEditor_, 4);
    for (QWidget* w : std::initializer_list<QWidget*>{list_, edit_, add_, rename_, import_, export_}) w->setFixedWidth(192);

    connect(list_, &QListWidget::itemSelectionChanged, this, &CEditLibrary::OnSelectionChanged);
    connect(add_, &QAbstractButton::clicked, this, &CEditLibrary::OnAdd);
    connect(rename_, &QAbstractButton::clicked, this, &CEditLibrary::OnRename);
    connect(edit_, &QAbstractButton::clicked, this, &CEditLibrary::OnEditExisting);
    connect(export_, &QAbstractButton::clicked, this, &CEditLibrary::OnExport);
    connect(import_, &QAbstractButton::clicked, this, &CEditLibrary::OnImport);
    connect(back_, &QAbstractButton::clicked, this, &CEditLibrary::OnBack);
}

// A page of another type or a missing one leaves its pointer null, which is why the handlers test
// these pointers before use. The embedded record list shares the same name page.
void CEditLibrary::LinkPages(SetupContainer& container) {
    m_namePage = dynamic_cast<CLibInputDlg*>(container.Page(kNamePage));
    m_selectPage = dynamic_cast<CSelectGradeDlg*>(container.Page(kSelectionPage));
    m_editorPage = dynamic_cast<CGridEditDlg*>(container.Page(kEditorPage));
    embeddedSelect_->m_namePage = m_namePage;
}

void CEditLibrary::Warn(int id) { context_.Ask(this, context_.String(id), {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING); }

void CEditLibrary::SetEnabled(int id, bool on) {
    if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setEnabled(on);
}

// A list can have a current item that is not selected, for instance after the selection was
// cleared. Such an item counts as no choice here, and the answer is -1.
int CEditLibrary::SelectedRow() const {
    QListWidgetItem* item = list_->currentItem();
    return item && item->isSelected() ? list_->row(item) : -1;
}

// The row carries its index into entries_, and the answer points into that vector.
// RefreshLibraryList empties it, so the pointer must not be kept across a refresh. Null means no
// selection or an index out of range.
const GradeLibraryEntry* CEditLibrary::SelectedEntry() const {
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && index < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(index)] : nullptr;
}

// The path ends in a slash. A row without an entry is taken as a folder of that name under root_;
// with nothing selected the answer is empty.
std::u16string CEditLibrary::GetSelectedLibraryFolder() const {
    const int row = SelectedRow();
    if (row < 0) return {};
    const GradeLibraryEntry* entry = SelectedEntry();
    return (entry ? entry->folder : JoinPath(root_, list_->item(row)->text().toStdU16String())) + u"/";
}

bool CEditLibrary::EnterPage() {
    entered_ = true;
    if (m_nMode != kNoAction) {
        // Runs before anything else because it still works with the root_ of the visit that asked
        // for the name, and because the list filled below must already show its result. The action
        // is dropped afterwards even when the name was cancelled.
        RunPendingAction();
        m_nMode = kNoAction;
    }
    edit_->setText(Q(context_.String(selectOnly_ ? 448 : 136)));
    add_->setText(Q(context_.String(standards_ ? 654 : 140)));
    label_->setText(Q(context_.String(standards_ ? 656 : 655)));
    import_->setText(Q(context_.String(standards_ ? 728 : 729)));
    export_->setText(Q(context_.String(standards_ ? 757 : 756)));
    for (CK73Button* b : {add_, rename_, export_, import_}) b->setVisible(!selectOnly_);
    // Standards are added here too ("Добавить стандарт"); only opening one goes by its list.
    edit_->setVisible(!standards_);
    // Beside the two child pages the library column narrows, as on the handheld.
    for (QWidget* w : std::initializer_list<QWidget*>{list_, edit_, add_, rename_, import_, export_})
        w->setFixedWidth(standards_ ? 130 : 192);
    label_->setWordWrap(standards_);
    label_->setFixedWidth(standards_ ? 130 : 192);
    // Must be set before RefreshLibraryList, which creates this folder when it is missing.
    root_ = JoinPath(SettingsFolder(), standards_ ? names::kStandardLibraryFolder : names::kGradeLibraryFolder) + u"/";
    RefreshLibraryList();
    UpdateButtons();
    embeddedSelect_->SetModes(passOn_, selectOnly_, standards_);
    embeddedEditor_->SetEditMode(standards_, false);
    RefreshPage();
    return true;
}

// In the standards mode this brings the selection, the record list and the editor in line with
// m_currentLibrary; in the grade mode it only hides the two panes.
void CEditLibrary::RefreshPage() {
    if (standards_) {
        if (!m_currentLibrary.empty())
            for (QListWidgetItem* item : list_->findItems(Q(m_currentLibrary), Qt::MatchExactly)) list_->setCurrentItem(item);
        // When the remembered library is not in the list, the name of the row that is selected
        // takes its place, or an empty one.
        m_currentLibrary = SelectedRow() >= 0 ? list_->currentItem()->text().toStdU16String() : u"";
        if (SelectedRow() >= 0) {
            embeddedSelect_->SetModes(passOn_, selectOnly_, true);
            embeddedSelect_->SetLibrary(SelectedEntry() ? SelectedEntry()->path : m_currentLibrary);
            embeddedSelect_->EnterPage();
            embeddedSelect_->show();
        } else {
            // With no library chosen there are no records to list, so the list pane goes and the
            // editor is given an empty record name.
            embeddedSelect_->hide();
            embeddedEditor_->SetEditMode(true, false);
            embeddedEditor_->LoadGradeRecordFile({}, false);
        }
        embeddedEditor_->SetEditMode(true, false);
        embeddedEditor_->show();
    } else {
        embeddedSelect_->hide();
        embeddedEditor_->hide();
    }
}

void CEditLibrary::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    // Covers a page shown without having been entered; EnterPage sets the flag first, so the page
    // is not filled twice.
    if (!entered_) EnterPage();
}

void CEditLibrary::RefreshLibraryList() {
    // Without this, clearing and refilling would call OnSelectionChanged while rows and entries_
    // do not match. The price is that callers must bring buttons and panes up to date themselves,
    // as EnterPage and DeleteStandardLibrary do.
    const QSignalBlocker quiet(list_);
    // Back from a record of a library, the user finds that library still chosen.
    const QString chosen = list_->currentItem() ? list_->currentItem()->text() : QString();
    list_->clear();
    entries_.clear();
    // The manager first: on a new installation it puts the shipped library in place, which it
    // does only while there is no library folder at all.
    QelPtr<QelGradeLibraryList> libraries;
    if (QelGradeLibraryManager* manager = context_.gradeLibraries) {
        if (standards_) manager->GetStandardLibraryList(libraries.Out());
        else manager->GetGradeLibraryList(libraries.Out());
    }
    CreateFolderPath(root_);
    if (libraries) libraries->GetEntries(entries_, 0, 3);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* item = new QListWidgetItem(Q(entries_[i].displayName), list_);
        // The index is what SelectedEntry uses to get from a row back to its entry.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
    // The choice is found again by its text. When that name is gone, after a rename or a deletion,
    // the first row is taken.
    const QList<QListWidgetItem*> same = chosen.isEmpty() ? QList<QListWidgetItem*>() : list_->findItems(chosen, Qt::MatchExactly);
    if (!same.isEmpty()) list_->setCurrentItem(same.front());
    else if (list_->count() > 0) list_->setCurrentRow(0);
}

void CEditLibrary::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    const GradeLibraryEntry* entry = SelectedEntry();
    // A row without an entry counts as the user's own library. Factory libraries can be opened and
    // exported, but neither renamed nor given new records.
    const bool user = selected && (!entry || !entry->IsFactoryLibrary());
    SetEnabled(kRename, user);
    SetEnabled(kAdd, user);
    SetEnabled(kEditExisting, selected);
    SetEnabled(kExport, selected);
    // In the standards mode this button creates a library, which needs no selection.
    SetEnabled(kImport, standards_ || selected);
}

void CEditLibrary::OnSelectionChanged() {
    UpdateButtons();
    if (standards_) {
        // The new name has to be stored before RefreshPage, which would otherwise select the
        // previously remembered library again.
        m_currentLibrary = SelectedRow() >= 0 ? list_->currentItem()->text().toStdU16String() : u"";
        RefreshPage();
    }
}

// The name is asked only after the checks: a library is chosen, it is not a factory one, and its
// folder holds fewer than kMaxRecords .grd files.
void CEditLibrary::OnAdd() {
    const GradeLibraryEntry* entry = SelectedEntry();
    if (SelectedRow() < 0) return Warn(kChooseLibrary);
    if (entry && entry->IsFactoryLibrary()) return Warn(kNotInFactory);
    const std::u16string folder = GetSelectedLibraryFolder();
    if (folder.empty() || !m_namePage) return;
    if (CountFilesInFolder(folder, false, false, u"*.grd") >= kMaxRecords) return Warn(kTooManyRecords);
    AskName(standards_ ? 648 : 140, standards_ ? 649 : 141, u"", folder, CLibInputDlg::kNewRecord, kAddRecord);
}

// requestMode tells the name page what to carry out itself, action tells this page what to do when
// it is entered again. The fields are filled before RefreshPage so that the name page shows them.
// m_namePage is used unchecked, so callers must test it first.
void CEditLibrary::AskName(int caption, int prompt, const std::u16string& text, const std::u16string& contextText,
                           int requestMode, int action) {
    m_namePage->m_caption = context_.String(caption);
    m_namePage->m_prompt = context_.String(prompt);
    m_namePage->m_editText = text;
    m_namePage->m_context = contextText;
    m_namePage->m_requestMode = requestMode;
    m_namePage->m_owner = this;
    m_namePage->SetModeFlags(false, false, standards_);
    m_namePage->RefreshPage();
    if (m_pContainer) m_pContainer->ShowPage(kNamePage, true);
    m_nMode = action;
}

void CEditLibrary::OnRename() {
    const int row = SelectedRow();
    if (row < 0 || !m_namePage) return;
    const std::u16string name = list_->item(row)->text().toStdU16String();
    const GradeLibraryEntry* entry = SelectedEntry();
    // These two names are refused in any letter case, even when the entry is not marked as a
    // factory library.
    if (plat::EqualsNoCase(name, u"Standard-Low Ti-V") || plat::EqualsNoCase(name, u"standard") ||
        (entry && entry->IsFactoryLibrary()))
        return Warn(kNoFactoryRename);
    // The user sees the display name, but the name page gets the last part of the folder path: a
    // folder ending in "/User1" gives "User1".
    AskName(162, 163, name, entry ? plat::ToU16(plat::FromU16(entry->folder).filename()) : name,
            CLibInputDlg::kRenameLibrary, kRenameLibrary);
}

void CEditLibrary::OnEditExisting() {
    const int row = SelectedRow();
    if (row < 0) return Warn(kChooseLibrary);
    m_currentLibrary = list_->item(row)->text().toStdU16String();
    m_libraryPath = SelectedEntry() ? SelectedEntry()->path : m_currentLibrary;
    // Tells the pass/fail page that a library was really opened; OnBack sets the opposite.
    m_nResult = kResultConfirmed;
    if (!m_selectPage) return;
    m_selectPage->m_owner = this;
    // Modes and library are set before the page change, so the selection page is entered with them
    // in place.
    m_selectPage->SetModes(selectOnly_, passOn_, false);
    m_selectPage->SetLibrary(m_libraryPath);
    if (m_pContainer) m_pContainer->ShowPage(kSelectionPage, true);
}

// The row must be a valid one, as its text goes into the proposed file name: "Steel" gives
// "gradeLib_Steel.csv". Without a choice the answer is empty and both callers stop.
std::optional<std::u16string> CEditLibrary::ChooseCsvFile(int row, bool open) {
    FileChoice choice;
    // An import opens an existing file; an export proposes its name and replaces without asking.
    choice.open = open;
    choice.defaultExtension = u".csv";
    choice.fileName = u"\\my documents\\gradeLib_" + list_->item(row)->text().toStdU16String() + u".csv";
    choice.flags = file_flags::kHideReadOnly | (open ? file_flags::kFileMustExist : 0);
    choice.filter = context_.String(kCsvFilter);
    choice.folder = u"\\my documents\\";
    return ChooseFile(this, choice);
}

void CEditLibrary::OnExport() {
    if (standards_) return DeleteStandardLibrary();
    const int row = SelectedRow();
    if (row < 0) return;
    const std::optional<std::u16string> path = ChooseCsvFile(row, false);
    if (!path) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Draws the page at once, since the export that follows keeps the event loop from doing it.
    repaint();
    // The callback shows one error per operation, so the flag must be cleared before a new one
    // starts; OnImport does the same.
    m_bErrorShown = false;
    QelGradeLibraryManager* manager = context_.gradeLibraries;
    // A missing manager is treated as a failed export, so the user gets a message in that case
    // too.
    const plat::HRESULT hr = manager ? manager->ExportGradeLibrary(0, SelectedEntry() ? SelectedEntry()->path.c_str() : u"",
                                                                   path->c_str(), 0, 0, static_cast<GradeMgrHelper*>(this),
                                                                   &GradeMgrCallback)
                                     : plat::E_FAIL;
    // The normal pointer is back before the message box opens.
    QApplication::restoreOverrideCursor();
    context_.Ask(this, context_.String(plat::Failed(hr) ? kExportFailed : kExported), {}, plat::gui::MB_OK);
}

void CEditLibrary::OnImport() {
    if (standards_) return NewStandardLibrary();
    const int row = SelectedRow();
    if (row < 0) return Warn(kChooseLibrary);
    const GradeLibraryEntry* entry = SelectedEntry();
    // A factory library, or a row without an entry, may be extended only after the user agrees.
    // This is stricter than UpdateButtons, where a row without an entry counts as the user's.
    if ((!entry || entry->IsFactoryLibrary()) &&
        context_.Ask(this, context_.String(kExtendFactory), {}, plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) !=
            plat::gui::IDYES)
        return;
    const std::optional<std::u16string> path = ChooseCsvFile(row, true);
    if (!path) return;
    const std::u16string folder = GetSelectedLibraryFolder();
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bErrorShown = false;
    std::u16string summary;
    if (QelGradeLibraryManager* manager = context_.gradeLibraries)
        manager->ImportGradeLibrary(folder.c_str(), path->c_str(), 4, summary, static_cast<GradeMgrHelper*>(this),
                                    &GradeMgrCallback);
    QApplication::restoreOverrideCursor();
}

void CEditLibrary::NewStandardLibrary() {
    if (!m_namePage) return;
    // The name page gets root_ as its folder, because a standard library is a folder directly
    // below it. RunPendingAction finishes the work once the name is confirmed.
    AskName(754, 475, u"", root_, CLibInputDlg::kNewStandardLibrary, kNewStandardLibrary);
}

// The order matters: collect the standards' names, move the folder aside, take the standards out
// of the calibration steps, and only then delete the files. Up to that last step the library can
// still be put back.
void CEditLibrary::DeleteStandardLibrary() {
    const int row = SelectedRow();
    if (row < 0) return;
    const std::u16string name = list_->item(row)->text().toStdU16String();
    const std::u16string folder = JoinPath(root_, name);
    if (context_.Ask(this, context_.String(kDeleteLibraryQuestion), {},
                     plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) != plat::gui::IDYES)
        return;
    // Its standards' names, for the steps that go with them.
    std::vector<std::u16string> standards;
    // Read while the library is still in its place, since the manager finds the records by the
    // library's name.
    if (QelGradeLibraryManager* manager = context_.gradeLibraries) {
        QelPtr<QelGradeLibraryList> libraries;
        manager->GetStandardLibraryList(libraries.Out());
        std::vector<std::u16string> files;
        if (libraries) libraries->GetRecordFiles(0, name.c_str(), kStandardRecordFiles, files);
        for (const std::u16string& file : files) {
            std::u16string parent, base;
            SplitPath(file, parent, base);
            // "1262.asy2" becomes "1262", cut to at most 255 characters.
            standards.push_back(RemoveExtension(base).substr(0, 255));
        }
    }
    // Moved aside by one rename first: a failure part way through leaves the library whole.
    const std::u16string aside = JoinPath(root_, u"." + name + u".deleted");
    // A folder left behind by an earlier deletion would be in the way of the rename. For "Steel"
    // it is called ".Steel.deleted".
    if (FolderExists(aside)) DeleteFolderTree(aside);
    if (!plat::MoveFile(folder, aside)) return Warn(kDeleteFailed);
    std::u16string message;
    const StepsUpdate update = RemoveLibraryStandardsFromSteps(SettingsFolder(), name, standards, message);
    if (update == StepsUpdate::Failed) {
        // The models could not drop its standards: the library stays.
        plat::MoveFile(aside, folder);
        context_.Ask(this, context_.String(kDeleteFailed) + u"\n" + message, {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    DeleteFolderTree(aside);
    // This outcome does not stop the deletion; the user only gets the message that came with it.
    if (update == StepsUpdate::NoLibraries) context_.Ask(this, message, {}, plat::gui::MB_OK);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list_->takeItem(row);
    RefreshLibraryList();
    // The row above the deleted one is chosen: after row 3 it is row 2, after row 0 the new first
    // row. The limit covers a refreshed list that came back shorter.
    if (list_->count() > 0) list_->setCurrentRow(row > 0 ? std::min(row - 1, list_->count() - 1) : 0);
    m_currentLibrary = SelectedRow() >= 0 ? list_->currentItem()->text().toStdU16String() : u"";
    // Called directly because the refresh selects its row with signals blocked; when that same row
    // is chosen again, no signal follows.
    OnSelectionChanged();
}

std::u16string CEditLibrary::SettingsFolder() const { return plat::ToU16(plat::NativePath(context_.settingsFolder)); }

// Does something only for standard libraries and a confirmed name. For grade libraries nothing is
// left to do here on return.
void CEditLibrary::RunPendingAction() {
    if (!standards_ || !m_namePage || m_namePage->m_nResult != kResultConfirmed) return;
    // An unchanged name needs no update of the calibration steps.
    if (m_nMode == kRenameLibrary && !m_namePage->m_enteredName.empty() &&
        m_namePage->m_enteredName != m_namePage->m_previousName) {
        std::u16string message;
        const StepsUpdate update = RenameLibraryInCalibrationSteps(SettingsFolder(), m_namePage->m_previousName,
                                                                   m_namePage->m_enteredName, message);
        if (update == StepsUpdate::Failed) {
            // The models still name the old library: so does its folder again.
            plat::MoveFile(JoinPath(root_, m_namePage->m_enteredName), JoinPath(root_, m_namePage->m_previousName));
            context_.Ask(this, context_.String(9361) + u"\n" + message, {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        } else if (update == StepsUpdate::NoLibraries) {
            context_.Ask(this, message, {}, plat::gui::MB_OK);
        }
        // Whichever name the folder now bears is remembered, so that RefreshPage finds it:
        // renaming "A" to "B" gives "B", or "A" when the steps could not be changed.
        m_currentLibrary = update == StepsUpdate::Failed ? m_namePage->m_previousName : m_namePage->m_enteredName;
    }
    if (m_nMode == kNewStandardLibrary && !m_namePage->m_enteredName.empty()) {
        // The folder is made before EnterPage refills the list, so the new library can appear
        // there and be selected by its name.
        CreateFolderPath(JoinPath(root_, m_namePage->m_enteredName));
        m_currentLibrary = m_namePage->m_enteredName;
    }
}

// Opens a record for editing, a standard in the pane beside the list, a grade on the editor page.
// Only the grade needs its edit mode set here, as the pane got its own when this page was
// refreshed.
void CEditLibrary::ShowGradeChemistry(const std::u16string& path, bool isNew) {
    CGridEditDlg* editor = standards_ ? embeddedEditor_ : m_editorPage;
    if (!editor) return;
    if (!standards_) editor->SetEditMode(false, true);
    editor->LoadGradeRecordFile(path, isNew);
    // The library editor offers every element of a record, hydrogen on.
    if (editor->Record()) {
        // Replaces the choices after loading and before FillGradeGrid, which puts them into the
        // grid. The list has 96 entries: the elements 1 to 95 and "LE" at the end.
        editor->m_table.elementChoices.clear();
        for (int z = 1; z <= kLastOfferedElement; ++z) editor->m_table.elementChoices.push_back(ElementSymbol(z, true, false));
        editor->m_table.elementChoices.push_back(u"LE");
        editor->FillGradeGrid();
    }
    if (standards_) {
        // A new standard goes through the editor's save at once, without waiting for the user to
        // press the button.
        if (isNew && editor->Record()) editor->OnSave();
        std::u16string folder, file;
        SplitPath(path, folder, file);
        // The record list works with plain names, so folder and extension are taken off.
        embeddedSelect_->m_selectedName = RemoveExtension(file);
        return;
    }
    // Saving or leaving a grade returns to the list it was chosen from, a new one to this page.
    editor->m_nReturnPage = isNew ? kPageIndex : kSelectionPage;
    if (m_pContainer) m_pContainer->ShowPage(kEditorPage, true);
}

void CEditLibrary::OnBack() {
    // Worked out before the flags are cleared below; afterwards selectOnly_ would be false and the
    // way back to the pass/fail page lost.
    const int target = standards_ ? kTestConditionsPage : selectOnly_ ? kPassFailPage : kHubPage;
    // Left without opening a library: the pass/fail page must not take an earlier visit's choice.
    m_nResult = kResultCancelled;
    // Both flags belong to one visit; left set, they would put the next one into the selection
    // mode with its buttons hidden.
    selectOnly_ = passOn_ = false;
    if (m_pContainer) m_pContainer->ShowPage(target, true);
}
