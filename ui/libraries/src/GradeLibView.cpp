// The grade-library hub.
#include "libraries/GradeLibView.h"
#include "calc/CalculationModule.h"
#include "libraries/FingerprintMode.h"
#include "libraries/GridEditDlg.h"
#include "pages/K73Button.h"
#include "pages/LibraryEditorPage.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Builds a hub of four buttons that lead to the grade-library pages, with the edit and load
// buttons taking other routes in fingerprint mode. Loading then borrows the record editor as a
// plain two-column table: OpenFingerprintLibrarySelection fills it, names this page as the return
// page and sets m_nMode. When EnterPage runs with that mode set, it reads the editor's m_nResult
// and, after a confirmation, ApplyFingerprintLibrarySelection passes the rows to the system. Both
// sides share the editor's m_table, so its rows must stay untouched between the two steps.
CGradeLibView::CGradeLibView(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel;
    plat::gui::SetControlId(title_, kTitle);
    title_->setFont(SetupFont18());
    layout->addWidget(title_);
    auto* grid = new QGridLayout;
    const struct {
        int id;
        const char16_t* text;
        int row, column;
    } buttons[] = {{kMatchSettings, u"Настройки совпадения", 0, 0},
                   {kPassFail, u"Успеш/неуд / Выбрать марку", 0, 1},
                   {kEditLibrary, u"Редактир. Биб-ку", 1, 0},
                   {kLoadLibrary, u"Загрузить биб-ку", 1, 1}};
    // The buttons are created from the table and found again by control ID below, so each ID
    // connected there must also stand in the table.
    for (const auto& b : buttons) {
        auto* button = new CK73Button(this);
        button->setText(QString::fromStdU16String(b.text));
        plat::gui::SetControlId(button, b.id);
        button->setMinimumSize(QFontMetrics(SetupFont16()).horizontalAdvance(button->text()) + 40, 60);
        grid->addWidget(button, b.row, b.column);
    }
    connect(plat::gui::FindControl<QAbstractButton>(this, kMatchSettings), &QAbstractButton::clicked, this,
            [this] { Show(kMatchParametersPage); });
    connect(plat::gui::FindControl<QAbstractButton>(this, kPassFail), &QAbstractButton::clicked, this,
            [this] { Show(kPassFailPage); });
    connect(plat::gui::FindControl<QAbstractButton>(this, kEditLibrary), &QAbstractButton::clicked, this,
            &CGradeLibView::OnEditLibrary);
    connect(plat::gui::FindControl<QAbstractButton>(this, kLoadLibrary), &QAbstractButton::clicked, this,
            &CGradeLibView::OnLoadLibrary);
    layout->addLayout(grid);
    // Two radio buttons of the template that the page keeps hidden.
    for (const auto& [id, text] : {std::pair{kRadio1, u""}, std::pair{kFingerprintRadio, u"Отпечаток"}}) {
        auto* radio = new QRadioButton(QString::fromStdU16String(text));
        plat::gui::SetControlId(radio, id);
        radio->setVisible(false);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
}

bool CGradeLibView::EnterPage() {
    for (int id : {kMatchSettings, kPassFail, kEditLibrary, kLoadLibrary})
        if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setFont(SetupFont16());
    for (int id : {kRadio1, kFingerprintRadio})
        if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setVisible(false);
    title_->setText(QString::fromStdU16String(context_.String(kTitleString)));
    // The fingerprint-library selection comes back: applied once, and only after OK.
    if (m_nMode == kSelectingFingerprintLibraries) {
        // The mode is cleared before the result is looked at, so a cancelled selection is dropped
        // as well and a later entry does not pick it up.
        m_nMode = 0;
        CGridEditDlg* editor = Editor();
        if (editor && editor->m_nResult == kResultConfirmed) ApplyFingerprintLibrarySelection();
    }
    return true;
}

void CGradeLibView::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

void CGradeLibView::Show(int page) {
    // A page the container does not hold (not built into this program) is not shown.
    if (m_pContainer && m_pContainer->Page(page)) m_pContainer->ShowPage(page, true);
}

// Gives null when there is no container, or when the page under that index is missing or of
// another type; both callers check for it.
CGridEditDlg* CGradeLibView::Editor() const {
    return m_pContainer ? dynamic_cast<CGridEditDlg*>(m_pContainer->Page(kRecordEditorPage)) : nullptr;
}

void CGradeLibView::OnEditLibrary() {
    if (IsFingerprintMode(context_)) return Show(kFingerprintManagerPage);
    // The editor may still be in the standards or pick-a-grade state another page left it in.
    if (auto* editor = m_pContainer ? dynamic_cast<LibraryEditorPage*>(m_pContainer->Page(kLibraryEditorPage)) : nullptr) {
        editor->SetSelectMode(false, false);
        editor->SetStandardLibraryMode(false);
    }
    Show(kLibraryEditorPage);
}

void CGradeLibView::OnLoadLibrary() {
    if (IsFingerprintMode(context_))
        OpenFingerprintLibrarySelection();
    else
        Show(kLoadLibraryPage);
}

void CGradeLibView::OpenFingerprintLibrarySelection() {
    CGridEditDlg* editor = Editor();
    // Without the editor m_nMode stays as it was, so EnterPage will not wait for a selection that
    // was never offered.
    if (!editor) return;
    editor->m_captionText = context_.String(kSelectCaptionString);
    editor->SetGradeRecord(false);
    // With no record bound, the editor's save only takes the grid into m_table and writes no
    // record file, which is what this selection needs.
    editor->ReleaseRecord();
    editor->m_recordNameText.assign(1, u' ');
    GridTable& table = editor->m_table;
    // Starting from a fresh table drops the columns, choices and rows of whatever was edited
    // before.
    table = GridTable{};
    table.columns = 2;
    table.fixedColumns = 0;
    table.titles[0] = context_.String(kLibraryTitleString);
    table.titles[1] = context_.String(kSelectedTitleString);
    table.yesNoColumn1 = 1;
    std::vector<std::u16string> names, flags;
    if (context_.system) context_.system->GetFingerprintLibraryList(names, flags);
    for (std::size_t i = 0; i < names.size(); ++i) {
        table.values[0].push_back(names[i]);
        // flags may be shorter than names: a name without a flag, or with one other than "1",
        // counts as not selected.
        table.values[1].push_back(i < flags.size() && flags[i] == u"1" ? u"1" : u"0");
    }
    table.widthsByFraction = true;
    table.widthFractions[0] = table.widthFractions[1] = 0.5;
    // The return page brings the user back here on both save and cancel. The result starts as
    // cancelled, so only a successful save in the editor turns it into a confirmation.
    editor->m_nReturnPage = kPageIndex;
    editor->m_nResult = kResultCancelled;
    editor->FillGradeGrid();
    m_nMode = kSelectingFingerprintLibraries;
    Show(kRecordEditorPage);
}

void CGradeLibView::ApplyFingerprintLibrarySelection() {
    CGridEditDlg* editor = Editor();
    if (!editor || !context_.system) return;
    const GridTable& table = editor->m_table;
    CCalculationModule* calc = CalculationModuleOf(context_);
    // Every row is passed on, deselected ones too, so that a library switched off in the table is
    // also switched off in the system. The selection is set before the engine loads the
    // fingerprints.
    for (std::size_t row = 0; row < table.values[0].size(); ++row) {
        const bool selected = row < table.values[1].size() && table.values[1][row] == u"1";
        int index = -1;
        context_.system->SetFingerprintLibrarySelected(table.values[0][row], selected, index);
        if (calc) calc->LoadFingerprints();
    }
}
