// The name entry page and the requests it carries out.
#include "libraries/LibInputDlg.h"
#include "pages/PageText.h"
#include "common/FileOps.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "libraries/EditLibrary.h"
#include "libraries/SelectGradeDlg.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <filesystem>

namespace {

// Numbers of the message texts looked up through the context; the last two are the pages that Show
// returns to.
constexpr int kBadName = 143;
constexpr int kReplaceExisting = 142;
constexpr int kLibraryExists = 164;
constexpr int kBadRecordName = 179;
constexpr int kRecordExists = 178;
constexpr int kRenameFailed = 9361;
constexpr int kEditorPage = 23;
constexpr int kSelectionPage = 25;


bool HasBadCharacters(const std::u16string& name) { return !IsValidFileName(name); }

}  // namespace

// Drops trailing separators of either kind so that exactly one "/" joins the parts: "lib//" and
// "a" give "lib/a". An empty name gives "lib/", which FindNameNoCase uses to list subfolders, and
// an empty folder gives "/a".
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
    return path + u"/" + name;
}

// Files are searched before subfolders. The result is the full path in the spelling found on disk,
// so a search for "steel" may return a path ending in "Steel"; an empty result means that the name
// is free.
std::u16string FindNameNoCase(const std::u16string& folder, const std::u16string& name) {
    for (const std::u16string& candidate : ListFiles(JoinPath(folder, u"*")))
        if (plat::EqualsNoCase(candidate, name)) return JoinPath(folder, candidate);
    for (const std::u16string& candidate : ListSubfolders(JoinPath(folder, u"")))
        if (plat::EqualsNoCase(candidate, name)) return JoinPath(folder, candidate);
    return {};
}

// Lays out the page and connects its two buttons. The texts are not set here: the page is reused
// for several requests, and RefreshPage puts in the current request's texts each time it is shown.
CLibInputDlg::CLibInputDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    caption_ = new QLabel(this);
    plat::gui::SetControlId(caption_, kCaption);
    caption_->setFont(SetupFont18());
    prompt_ = new QLabel(this);
    plat::gui::SetControlId(prompt_, kPrompt);
    prompt_->setWordWrap(true);
    edit_ = CreateEditField(this);
    plat::gui::SetControlId(edit_, kEdit);
    auto* ok = new CK73Button(this);
    ok->setText(QStringLiteral("Сохранить"));
    plat::gui::SetControlId(ok, kOk);
    auto* cancel = new CK73Button(this);
    cancel->setText(QStringLiteral("Отмена"));
    plat::gui::SetControlId(cancel, kCancel);
    for (QWidget* w : std::initializer_list<QWidget*>{prompt_, edit_, ok, cancel}) w->setFont(SetupFont16());
    for (CK73Button* b : {ok, cancel}) b->setMinimumSize(120, 32);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->addWidget(caption_);
    layout->addWidget(prompt_);
    edit_->setMinimumWidth(300);
    layout->addWidget(edit_);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(ok, &QAbstractButton::clicked, this, &CLibInputDlg::CommitLibraryName);
    connect(cancel, &QAbstractButton::clicked, this, &CLibInputDlg::OnCancel);
}

// The fingerprint flag sends both buttons back to m_fingerprintOwnerPage. The standard flag picks
// the page to return to and leaves out the steps that apply to grade libraries alone.
void CLibInputDlg::SetModeFlags(bool fingerprint, bool second, bool standard) {
    fingerprint_ = fingerprint;
    second_ = second;
    standard_ = standard;
}

// Runs on each show, so text typed but not confirmed gives way to m_editText, which the requester
// must set before showing the page.
void CLibInputDlg::RefreshPage() {
    caption_->setText(Q(m_caption));
    prompt_->setText(Q(m_prompt));
    edit_->setText(Q(m_editText));
    edit_->setFocus();
}

void CLibInputDlg::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

void CLibInputDlg::Warn(int id) { context_.Ask(this, context_.String(id), {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING); }

// Without a container nothing is shown and the current page stays.
void CLibInputDlg::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

void CLibInputDlg::OnCancel() {
    // Set before the page changes, so that the page shown next can already read the outcome.
    m_nResult = kResultCancelled;
    Show(fingerprint_ ? m_fingerprintOwnerPage : kEditorPage);
}

// Carries out the request chosen by m_requestMode. What m_context means depends on it: the folder
// for a new record or a new standard library, the library's name for a library rename, and the
// record's full path for a record rename. The result starts as confirmed and a failed move turns
// it into cancelled.
void CLibInputDlg::CommitLibraryName() {
    m_editText = edit_->text().toStdU16String();
    m_nResult = kResultConfirmed;
    // A fingerprint name goes back exactly as typed; trimming and checking are not done here.
    if (fingerprint_) {
        Show(m_fingerprintOwnerPage);
        return;
    }
    const std::u16string name = plat::Trim(m_editText);
    switch (m_requestMode) {
    case kNewRecord: CommitNewRecord(name); break;
    case kRenameLibrary: CommitRenameLibrary(name); break;
    // Takes no trimmed name, because it has to remove an extension first and trim afterwards.
    case kRenameRecord: CommitRenameRecord(); break;
    case kNewStandardLibrary: CommitNewStandardLibrary(name); break;
    default: break;
    }
}

bool CLibInputDlg::CommitNewRecord(const std::u16string& name) {
    // Any dot is refused, since the library extension is appended to the name: "A.1" would be
    // turned away.
    if (name.empty() || HasBadCharacters(name) || name.find(u'.') != std::u16string::npos) {
        Warn(kBadName);
        return false;
    }
    // The record of that name whatever its letter case: a grade is found by name that way.
    std::u16string path = FindNameNoCase(m_context, name + GetLibraryExtension());
    // When the name is taken, the path found on disk is kept, so replacing "Steel" by typing
    // "steel" addresses the same file and does not add a second one differing only in case. A
    // refusal returns to the editor page without touching the record.
    if (!path.empty()) {
        if (context_.Ask(this, context_.String(kReplaceExisting), {}, plat::gui::MB_YESNO) != plat::gui::IDYES) {
            Show(kEditorPage);
            return false;
        }
    } else {
        path = JoinPath(m_context, name + GetLibraryExtension());
    }
    if (m_owner) m_owner->ShowGradeChemistry(path, true);
    if (standard_) Show(kEditorPage);
    return true;
}

// Renames the library folder and then brings along what is tied to its name. The folder moves
// first, and a failure there ends the request before alert texts, mode settings or the list are
// changed.
bool CLibInputDlg::CommitRenameLibrary(const std::u16string& name) {
    // Single dots are allowed here, unlike in a new record's name: "A.1" passes and "A..1" does
    // not.
    if (name.empty() || HasBadCharacters(name) || name.find(u"..") != std::u16string::npos) {
        Warn(kBadName);
        return false;
    }
    if (!m_owner) return false;
    const std::u16string root = m_owner->RootFolder();
    const std::u16string oldPath = JoinPath(root, m_context);
    const std::u16string existing = FindNameNoCase(root, name);
    // Only the letter case of its own name may repeat an existing library's.
    if (!existing.empty() && !plat::EqualsNoCase(name, m_context)) {
        Warn(kLibraryExists);
        return false;
    }
    // Read before RefreshLibraryList rebuilds the list. The row forms the settings key below: row
    // 2 writes "username2".
    const int index = m_owner->SelectedRow();
    m_previousName = m_context;
    m_enteredName = name;
    // An unchanged name skips the move but still stores the name and refreshes the list.
    if (name != m_context) {
        bool moved = false;
        if (plat::EqualsNoCase(name, m_context)) {
            // A case change goes through a name of its own, the target "existing" being itself.
            const std::u16string step = oldPath + u".rename";
            // "Steel" goes to "Steel.rename" and then to "steel". If the second step fails, the
            // folder is moved back to its old name, and the comma expression makes the whole
            // result false whether or not that return succeeds.
            moved = plat::MoveFile(oldPath, step) && (plat::MoveFile(step, JoinPath(root, name)) || (plat::MoveFile(step, oldPath), false));
        } else {
            moved = plat::MoveFile(oldPath, JoinPath(root, name));
        }
        if (!moved) {
            m_nResult = kResultCancelled;
            Warn(kRenameFailed);
            return false;
        }
        // The grades' alert texts are kept by library name: they go along.
        if (!standard_) MoveAlertTexts(oldPath, JoinPath(root, name));
    }
    // The user library's name lives with the mode: grade libraries only.
    if (!standard_ && index >= 0) {
        // With no current mode the name is not stored, but the folder's rename stands.
        if (QelPtr<QelMode> mode = context_.CurrentMode()) {
            mode->SetSettingText(u"user", u"gradelibrary", plat::Format(u"username%i", index).c_str(), name.c_str());
            mode->Save();
        }
    }
    m_owner->RefreshLibraryList();
    Show(kEditorPage);
    return true;
}

// Must run after the folder has moved, because it lists the files in the new place and derives
// each old path from the same file name.
void CLibInputDlg::MoveAlertTexts(const std::u16string& from, const std::u16string& to) {
    QelGradeLibraryManager* manager = context_.gradeLibraries;
    if (!manager) return;
    std::error_code ec;
    // The error code forms keep the walk from throwing: a folder that cannot be opened gives no
    // rounds, and an error on the way ends the loop.
    for (std::filesystem::directory_iterator it(plat::NativePath(to), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".grd") continue;
        const std::u16string file = plat::ToU16(it->path().filename());
        manager->MoveGradeAlertText(JoinPath(from, file).c_str(), JoinPath(to, file).c_str());
    }
}

// Renames one record file within its folder, keeping its extension whatever the user typed, and
// moves what belongs to it.
bool CLibInputDlg::CommitRenameRecord() {
    if (HasBadCharacters(m_editText)) {
        Warn(kBadRecordName);
        return false;
    }
    // The extension goes first and the trimming follows, so that blanks left in front of the dot
    // are removed too.
    const std::u16string newBase = plat::Trim(RemoveExtension(m_editText));
    // An empty name leaves the page open without a message.
    if (newBase.empty()) return false;
    std::u16string folder, file, oldExtension;
    SplitPath(m_context, folder, file);
    const std::u16string oldBase = RemoveExtension(file, &oldExtension);
    // A name equal to the old one apart from letter case moves nothing and goes straight back.
    if (!plat::EqualsNoCase(newBase, oldBase)) {
        if (!FindNameNoCase(folder, newBase + oldExtension).empty()) {
            Warn(kRecordExists);
            return false;
        }
        // Joined without a separator, so this relies on SplitPath leaving one at the end of the
        // folder.
        const std::u16string target = folder + newBase + oldExtension;
        if (!plat::MoveFile(m_context, target)) {
            m_nResult = kResultCancelled;
            Warn(kRenameFailed);
            return false;
        }
        // The alert text belongs to the record: it moves with it.
        if (QelGradeLibraryManager* manager = context_.gradeLibraries)
            manager->MoveGradeAlertText(m_context.c_str(), target.c_str());
        if (m_selectOwner) m_selectOwner->ReplaceName(oldBase, newBase);
        const std::u16string sidecar = folder + oldBase + GetLibraryExtension();
        // A record with another extension may have a companion of the same base name with the
        // library extension, and that follows it. If the record itself has the library extension,
        // both paths are equal and it has already been moved.
        if (sidecar != m_context && FileExists(sidecar)) plat::MoveFile(sidecar, folder + newBase + GetLibraryExtension());
    }
    Show(standard_ ? kEditorPage : kSelectionPage);
    return true;
}

// Creates nothing itself: it checks the name and leaves m_enteredName and m_nResult for the editor
// page to act on.
bool CLibInputDlg::CommitNewStandardLibrary(const std::u16string& name) {
    if (name.empty() || HasBadCharacters(name) || name.find(u"..") != std::u16string::npos) {
        Warn(kBadName);
        m_nResult = kResultConfirmed;
        return false;
    }
    if (!FindNameNoCase(m_context, name).empty()) {
        // From here m_nResult holds the message box answer. Yes and No both go on to the editor
        // page, which can tell them apart by it; Cancel keeps this page open for another name.
        m_nResult = context_.Ask(this, context_.String(kReplaceExisting), {},
                                 plat::gui::MB_YESNOCANCEL | plat::gui::MB_ICONWARNING);
        if (m_nResult == plat::gui::IDCANCEL) return false;
    }
    m_enteredName = name;
    Show(kEditorPage);
    return true;
}
