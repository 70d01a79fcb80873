// Touch file dialog.
#include "shell/K73FileDialog.h"
#include "platform/gui/ModalRunner.h"
#include "pages/PageFont.h"
#include "pages/BaseForm.h"
#include "pages/FileChooser.h"
#include "shell/KeyBoardEdit.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QToolButton>
#include <utility>
#include <QPushButton>
#include <filesystem>

namespace {

constexpr int kOpenTitle = 9722;
constexpr int kSaveTitle = 9723;
constexpr int kLookIn = 9724;
constexpr int kFileName = 9725;
constexpr int kFileType = 9726;
constexpr int kOpenButton = 9727;
constexpr int kSaveButton = 9728;
constexpr int kCancelButton = 9729;
constexpr int kReplaceQuestion = 9730;
// Tool buttons: back, forward, parent folder, new folder, list, details; then the list's columns.
constexpr std::pair<const char*, int> kToolTips[] = {{"backButton", 9731},    {"forwardButton", 9732},
                                                     {"toParentButton", 9733}, {"newFolderButton", 9734},
                                                     {"listModeButton", 9735}, {"detailModeButton", 9736}};
// The four titles have consecutive ids, so the column number is simply added: column 0 takes 9737
// and column 3 takes 9740.
constexpr int kFirstColumnTitle = 9737;  // name, size, type, date modified
constexpr int kColumnTitles = 4;

// The file list's column titles in the module's language.
class TitledFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Replaces just the displayed text of the first four columns; other roles, rows and
        // further columns come from the model underneath.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnTitles)
            return QString::fromStdU16String(plat::gui::LoadStringById(kFirstColumnTitle + section));
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

CK73FileDialog::Runner CK73FileDialog::SetRunner(Runner runner) {
    return plat::gui::ModalRunner<CK73FileDialog>::Set(std::move(runner));
}

CK73FileDialog::CK73FileDialog(bool open, const std::u16string& defaultExtension, const std::u16string& fileName,
                               unsigned flags, const std::u16string& filter, QWidget* parent)
    : QFileDialog(parent), flags_(flags) {
    // The toolkit's own dialog is required: the proxy model and the child widgets looked up by
    // object name further down do not exist in a native one.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The toolkit's own question is not in the module's language: accept() asks instead.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setOption(QFileDialog::DontResolveSymlinks, (flags & file_flags::kNoDereferenceLinks) != 0);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Multiple selection outranks the must-exist flag, and both count only when opening. Saving
    // uses AnyFile, since the name may not exist yet.
    setFileMode((flags & file_flags::kAllowMultiSelect) && open  ? QFileDialog::ExistingFiles
                : (flags & file_flags::kFileMustExist) && open ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    // The hidden flag is added to the current filter, as setting it alone would drop the entries
    // for files and folders.
    if (flags & file_flags::kForceShowHidden) setFilter(QFileDialog::filter() | QDir::Hidden);
    if (!defaultExtension.empty()) {
        std::u16string suffix = defaultExtension;
        // Both ".txt" and "txt" are accepted and end up as "txt".
        if (suffix.front() == u'.') suffix.erase(0, 1);
        setDefaultSuffix(QString::fromStdU16String(suffix));
    }
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
    if (!fileName.empty()) Propose(fileName);
    // The dialog is the model's parent and deletes it.
    setProxyModel(new TitledFiles(this));
    SetTexts(open);
    font_ = PageFont(18);
}

// Splits a proposed path into folder and name. A folder that does not exist is passed over, so the
// dialog stays in its current directory and still proposes the name.
void CK73FileDialog::Propose(const std::u16string& fileName) {
    // A proposed name with a folder: the folder through the one path mapping, the name selected.
    const std::filesystem::path mapped = plat::NativePath(fileName);
    std::error_code ec;
    if (mapped.has_parent_path() && std::filesystem::is_directory(mapped.parent_path(), ec))
        setDirectory(QString::fromStdString(mapped.parent_path().string()));
    selectFile(QString::fromStdString(mapped.filename().string()));
}

std::optional<std::u16string> CK73FileDialog::Choose(QWidget* parent, const FileChoice& choice) {
    // The name is left empty here because the folder of the choice has to be set first. Propose
    // then runs after it, so a folder contained in the file name wins over choice.folder.
    CK73FileDialog dialog(choice.open, choice.defaultExtension, {}, choice.flags, choice.filter, parent);
    if (!choice.folder.empty()) dialog.setDirectory(QString::fromStdString(plat::NativePath(choice.folder).string()));
    if (!choice.fileName.empty()) dialog.Propose(choice.fileName);
    // Comes after construction, where SetTexts has already set the standard title.
    if (!choice.title.empty()) dialog.setWindowTitle(QString::fromStdU16String(choice.title));
    if (dialog.DoModal() != 1) return std::nullopt;
    return dialog.GetPathName();
}

void CK73FileDialog::SetTexts(bool open) {
    using plat::gui::LoadStringById;
    auto text = [](int id) { return QString::fromStdU16String(LoadStringById(id)); };
    setWindowTitle(text(open ? kOpenTitle : kSaveTitle));
    setLabelText(QFileDialog::LookIn, text(kLookIn));
    setLabelText(QFileDialog::FileName, text(kFileName));
    setLabelText(QFileDialog::FileType, text(kFileType));
    setLabelText(QFileDialog::Accept, text(open ? kOpenButton : kSaveButton));
    setLabelText(QFileDialog::Reject, text(kCancelButton));
    // These are object names inside the toolkit's dialog. A button that is not found is skipped
    // and no tool tip is set.
    for (const auto& [name, id] : kToolTips)
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) button->setToolTip(text(id));
}

// Asks before an existing file is replaced, when saving with the overwrite flag. Any answer but
// yes returns without calling the base class, so the dialog stays open and another name can be
// entered.
void CK73FileDialog::accept() {
    if (acceptMode() == QFileDialog::AcceptSave && (flags_ & file_flags::kOverwritePrompt)) {
        const QStringList files = selectedFiles();
        // A folder of that name raises no question; the base class deals with it.
        if (!files.isEmpty() && QFileInfo(files.first()).isFile()) {
            const std::u16string question =
                plat::Format(plat::gui::LoadStringById(kReplaceQuestion).c_str(),
                             QFileInfo(files.first()).fileName().toStdU16String().c_str());
            if (plat::gui::MessageBox(this, question, windowTitle().toStdU16String(),
                                      plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) != plat::gui::IDYES)
                return;
        }
    }
    QFileDialog::accept();
}

// Turns pairs of description and patterns, divided by bars, into the toolkit's filters.
// "Text|*.txt;*.csv|All (*.*)|*.*||" gives "Text (*.txt *.csv)" and "All (*.*)"; the empty pair at
// the end is skipped.
QStringList CK73FileDialog::NameFilters(const std::u16string& filter) {
    const QStringList parts = QString::fromStdU16String(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Testing i + 1 drops a last description that has no patterns after it.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.isEmpty() || patterns.isEmpty()) continue;
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        // A description that already ends with its patterns in brackets is kept, so they do not
        // appear twice.
        filters << (description.endsWith(suffix) ? description : QStringLiteral("%1 %2").arg(description, suffix));
    }
    return filters;
}

QLineEdit* CK73FileDialog::FileNameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// Adapts the toolkit's widgets just before the dialog runs; widgets that are not found are left
// out. The event filter set here is what leads presses on the name field to eventFilter.
void CK73FileDialog::OnInitDialog() {
    if (QLineEdit* name = FileNameEdit()) {
        name->installEventFilter(this);
        name->setFont(font_);
        // The size hint depends on the font, so the font has to be set first. The same holds for
        // the buttons below.
        name->setMinimumHeight(name->sizeHint().height() + 6);
    }
    for (const char* combo : {"fileTypeCombo", "lookInCombo"})
        if (auto* box = findChild<QComboBox*>(QString::fromLatin1(combo))) box->setFont(font_);
    // The popup list of the combo has a view of its own, which needs the row height set
    // separately.
    if (auto* lookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo")); lookIn && lookIn->view())
        lookIn->view()->setStyleSheet(QStringLiteral("QAbstractItemView::item { min-height: 30px; }"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* b : buttons->buttons()) {
            b->setFont(font_);
            b->setMinimumHeight(b->sizeHint().height() + 6);
        }
    for (const char* list : {"listView", "treeView"})
        if (auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(list))) view->setFont(font_);
}

bool CK73FileDialog::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* name = FileNameEdit();
    // On a touch platform a press on the name field opens the keyboard instead of placing the
    // cursor. On other platforms, and for other events, the base class handles it.
    if (watched == name && event->type() == QEvent::MouseButtonPress && CBaseForm::IsTouchPlatform()) {
        const auto* label = findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        // The label text may contain an ampersand marking its shortcut key, which must not appear
        // in the keyboard's prompt.
        const std::u16string prompt = label ? label->text().remove(QLatin1Char('&')).toStdU16String() : std::u16string();
        CKeyBoardEdit::EditWithKeyboard(name, prompt, false);
        // Reports the press as handled, so the field does not process it again after the keyboard
        // has closed.
        return true;
    }
    return QFileDialog::eventFilter(watched, event);
}

// Returns 1 when a file was chosen and 2 when the dialog was cancelled or nothing is selected. In
// the second case path_ keeps its earlier value.
int CK73FileDialog::DoModal() {
    OnInitDialog();
    const int result = plat::gui::ModalRunner<CK73FileDialog>::Run(*this);
    if (result != QDialog::Accepted || selectedFiles().isEmpty()) return 2;
    // With several files selected, path_ takes the first of them.
    path_ = selectedFiles().first().toStdU16String();
    return 1;
}
