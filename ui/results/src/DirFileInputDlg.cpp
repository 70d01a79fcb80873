// Folder and name input page.
#include "results/DirFileInputDlg.h"
#include "pages/PageText.h"
#include "common/FileOps.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/Text.h"
#include "results/PromptEdit.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

namespace {
} // namespace

// Asks for a name, and depending on the mode a folder, as a page inside the setup container rather
// than as a dialog. The m_ members carry the request in and the answer out: each show copies them
// to the controls, and OnSave copies the controls back. Since nothing here blocks, the outcome is
// left in m_nResult and the page switches to the curve page after a file export, or to page 0
// otherwise.
CDirFileInputDlg::CDirFileInputDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    const QFont font = PageFont(16);
    title_ = new QLabel(this);
    plat::gui::SetControlId(title_, kTitle);
    folderGroup_ = new QGroupBox(this);
    plat::gui::SetControlId(folderGroup_, kFolderGroup);
    folderLabel_ = new QLabel(QStringLiteral("Имя Директории:"), folderGroup_);
    plat::gui::SetControlId(folderLabel_, kFolderLabel);
    folders_ = new QComboBox(folderGroup_);
    plat::gui::SetControlId(folders_, kFolderCombo);
    folder_ = new CPromptEdit(folderGroup_);
    plat::gui::SetControlId(folder_, kFolderEdit);
    folder_->SetPrompt(U(folderLabel_->text()));
    folder_->hide();
    browse_ = new CK73Button(folderGroup_);
    plat::gui::SetControlId(browse_, kBrowseButton);
    browse_->setText(QStringLiteral("..."));
    nameGroup_ = new QGroupBox(this);
    plat::gui::SetControlId(nameGroup_, kNameGroup);
    prompt_ = new QLabel(QStringLiteral("Введите имя:"), nameGroup_);
    plat::gui::SetControlId(prompt_, kPrompt);
    name_ = new CPromptEdit(nameGroup_);
    plat::gui::SetControlId(name_, kNameEdit);
    autoGenerate_ = new QCheckBox(QStringLiteral("Автогенерация"), this);
    plat::gui::SetControlId(autoGenerate_, kAutoGenerate);
    autoGenerate_->hide();
    save_ = new CK73Button(this);
    plat::gui::SetControlId(save_, kSaveButton);
    save_->setText(QStringLiteral("Сохр."));
    cancel_ = new CK73Button(this);
    plat::gui::SetControlId(cancel_, kCancelButton);
    cancel_->setText(QStringLiteral("Отмена"));
    for (QWidget* w : std::initializer_list<QWidget*>{title_, folderLabel_, folders_, folder_, browse_, prompt_, name_,
                                                      autoGenerate_, save_, cancel_})
        w->setFont(font);
    // Set after the loop, which also gives the title the common font and would overwrite this one.
    title_->setFont(PageFont(18, QFont::Bold));
    // The groups are painted on the page's white, as their texts are.
    for (QGroupBox* group : {folderGroup_, nameGroup_})
        group->setStyleSheet(QStringLiteral("QGroupBox { background: white; border: 1px solid #9AA0B8; border-radius: 3px; }"));

    connect(save_, &QAbstractButton::clicked, this, [this]() { OnSave(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this]() { OnCancelPage(); });
    connect(autoGenerate_, &QAbstractButton::clicked, this, [this]() { OnAutoGenerate(); });
    connect(browse_, &QAbstractButton::clicked, this, [this]() { OnBrowse(); });
}

std::optional<QColor> CDirFileInputDlg::GetBackgroundBrush(QWidget*) { return QColor(Qt::white); }

// Every show reloads the controls from the members, so the request must be set before the page is
// shown; text typed earlier but not copied back is lost.
void CDirFileInputDlg::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

void CDirFileInputDlg::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    Layout();
}

// Counterpart of ControlsToMembers; a new field has to be added to both or its value is lost on
// one of the two ways.
void CDirFileInputDlg::MembersToControls() {
    title_->setText(Q(m_strTitle));
    prompt_->setText(Q(m_strPrompt));
    name_->setText(Q(m_strName));
    folder_->setText(Q(m_strFolder));
    autoGenerate_->setChecked(m_bAutoGenerate);
}

void CDirFileInputDlg::ControlsToMembers() {
    m_strTitle = U(title_->text());
    m_strPrompt = U(prompt_->text());
    m_strName = U(name_->text());
    m_strFolder = U(folder_->text());
    m_bAutoGenerate = autoGenerate_->isChecked();
}

// Selects the controls for the mode. The name modes show the folder controls unless m_bHideFolders
// is set and hide the auto-generate box; file export swaps the folder list for the free folder
// field. Any other mode leaves the visibility as it was.
void CDirFileInputDlg::RefreshPage() {
    MembersToControls();
    if (m_nMode == kModeNewName || m_nMode == kModeRename) {
        for (QWidget* w : std::initializer_list<QWidget*>{folderGroup_, folderLabel_, folders_, browse_, folder_})
            w->setVisible(!m_bHideFolders);
        if (!m_bHideFolders) {
            // Emptied first, because the page is refreshed on each show and the subfolders would
            // otherwise pile up.
            folders_->clear();
            for (const std::u16string& sub : ListSubfolders(m_strFolderRoot)) folders_->addItem(Q(sub));
        }
        autoGenerate_->hide();
    } else if (m_nMode == kModeFileExport) {
        folders_->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{folder_, folderGroup_, folderLabel_, browse_, autoGenerate_})
            w->show();
    }
    Layout();
    name_->SetPrompt(m_strPrompt);
    name_->setFocus();
}

// Places everything by hand; controls inside a group box use that group's coordinates. At the
// minimum width of 300, inner is 280: the folder list runs from 165 to 200 and the browse button
// from 210 to 270, which leaves 10 pixels to the group's edge.
void CDirFileInputDlg::Layout() {
    const int w = std::max(width(), 300);
    const int inner = w - 20;
    title_->setGeometry(10, 10, inner, 34);
    folderGroup_->setGeometry(10, 50, inner, 92);
    folderLabel_->setGeometry(10, 20, 150, 30);
    folders_->setGeometry(165, 18, inner - 245, 32);
    folder_->setGeometry(165, 56, inner - 245, 30);
    browse_->setGeometry(inner - 70, 18, 60, 32);
    // Without the folder group the name group moves up into its place, and the check box and
    // buttons follow through y.
    const int y = m_bHideFolders ? kNameGroupTop : kNameGroupBelowFolders;
    nameGroup_->setGeometry(10, y, inner, 88);
    prompt_->setGeometry(10, 20, inner - 20, 26);
    name_->setGeometry(10, 50, inner - 20, 30);
    autoGenerate_->setGeometry(20, y + 96, std::min(inner - 20, autoGenerate_->sizeHint().width() + 10), 30);
    // The buttons sit 50 pixels above the bottom edge, but never higher than y + 134: the check
    // box ends at y + 126, so they cannot cover it on a low page.
    const int buttonTop = std::max(y + 134, height() - 50);
    save_->setGeometry(w - 250, buttonTop, 115, 40);
    cancel_->setGeometry(w - 125, buttonTop, 115, 40);
}

// Does nothing while the page has no container.
void CDirFileInputDlg::ShowSetupPage(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

void CDirFileInputDlg::OnSave() {
    ControlsToMembers();
    m_nResult = kResultConfirmed;
    if (m_nMode == kModeNewName || m_nMode == kModeRename) {
        // Model lookups ignore letter case, so a name differing only in case would shadow another.
        const auto taken = [this](const std::u16string& name) { return plat::EqualsNoCase(name, m_strName); };
        // A taken name only brings the warning and the page stays open for another try. In a
        // rename, the unchanged name passes only if the caller left it out of m_existingNames.
        if (std::any_of(m_existingNames.begin(), m_existingNames.end(), taken)) {
            context_.Ask(this, context_.String(755), u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
            return;
        }
        ShowSetupPage(0);
    } else if (m_nMode == kModeFileExport) {
        ShowSetupPage(kCurvePage);
    }
}

// Does not read the controls, so the members keep their values from the last copy and typed text
// is dropped.
void CDirFileInputDlg::OnCancelPage() {
    m_nResult = kResultCancelled;
    ShowSetupPage(m_nMode == kModeFileExport ? kCurvePage : 0);
}

void CDirFileInputDlg::OnAutoGenerate() {
    // Fetches the new state of the check box before it is tested. Ticking it replaces the typed
    // name with the generated one; clearing it leaves the name field as it is.
    ControlsToMembers();
    if (m_nMode == kModeFileExport && m_bAutoGenerate) {
        m_strName = m_strGeneratedName;
        name_->setText(Q(m_strName));
    }
}

void CDirFileInputDlg::OnBrowse() {
    FileChoice request;
    // Asks for a file to save to, so the chosen file need not exist yet.
    request.open = false;
    request.defaultExtension = u"csv";
    request.fileName = U(name_->text());
    request.filter = u"Comma Separated Files (*.csv)|*.csv||";
    request.folder = U(folder_->text());
    const std::optional<std::u16string> path = ChooseFile(this, request);
    // Cancelled: both fields keep their text.
    if (!path) return;
    // Splits at the last slash of either kind, and the folder keeps its separator: "D:\Data\a.csv"
    // gives the name "a.csv" and the folder "D:\Data\". A path without a slash is all name and
    // empties the folder field. The members follow only when the controls are next copied back.
    const std::size_t cut = path->find_last_of(u"/\\");
    name_->setText(Q(cut == std::u16string::npos ? *path : path->substr(cut + 1)));
    folder_->setText(Q(cut == std::u16string::npos ? std::u16string() : path->substr(0, cut + 1)));
}
