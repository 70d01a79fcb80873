// The test-information search filter page.
#include "results/TestInfoFilterView.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// Edits the texts that a search matches against the test-information fields and keeps them in the
// current mode's user settings. Entering the page loads them, and only Save writes them, together
// with one flag telling whether any filter text is set. Reset and Back store nothing.
constexpr const char16_t* kProfile = u"user";
constexpr const char16_t* kSection = u"SearchFilter";
constexpr const char16_t* kFieldSection = u"SearchFilter\\TestInfo";
constexpr int kPromptString = 123;

// Keys count from 0 with two digits, so the field shown as 1 is stored under Field00.
std::u16string FieldKey(int i) { return plat::Format(u"Field%02d", i); }
} // namespace

// The control ids have a gap after field 12: field 12 gives 1177, field 13 gives 1181. A single
// offset would hand out wrong ids on one side of it.
int CTestInfoFilterView::EditId(int field) {
    if (field <= 12) return 1165 + field;
    return 1168 + field;
}

CTestInfoFilterView::CTestInfoFilterView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* title = new QLabel(QStringLiteral("Фильтр поиска по Инфострокам"));
    title->setFont(SetupFont18());
    Body()->addWidget(title);
    auto* grid = new QGridLayout;
    for (int n = 1; n <= kFieldCount; ++n) {
        const QString label = n <= 8 ? QStringLiteral("Инфострока %1:").arg(n) : QStringLiteral("Test Info Field %1:").arg(n);
        const std::u16string prompt = plat::Format(Context().String(kPromptString).c_str(), n);
        QLineEdit* edit = CreateEditField(this, prompt);
        plat::gui::SetControlId(edit, EditId(n));
        edit->setFont(SetupFont16());
        auto* text = new QLabel(label);
        text->setFont(SetupFont16());
        // Field 9 starts the second column pair: row 0, label in column 2, edit in column 3.
        const int row = (n - 1) % 8, column = (n - 1) / 8 * 2;
        grid->addWidget(text, row, column);
        grid->addWidget(edit, row, column + 1);
        edits_[static_cast<std::size_t>(n - 1)] = edit;
    }
    Body()->addLayout(grid);
    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, &CTestInfoFilterView::OnBack);
    connect(AddButton(kReset, QStringLiteral("Сброс")), &QAbstractButton::clicked, this, &CTestInfoFilterView::OnReset);
    connect(AddButton(kSave, QStringLiteral("Сохранить")), &QAbstractButton::clicked, this,
            &CTestInfoFilterView::SaveFields);
}

// Loading on each entry also discards edits that were left unsaved on the last visit.
bool CTestInfoFilterView::EnterPage() {
    LoadFields();
    return true;
}

// Without a mode the edits are emptied, so no texts of an earlier mode stay visible.
void CTestInfoFilterView::LoadFields() {
    const QelPtr<QelMode> mode = Context().CurrentMode();
    for (int i = 0; i < kFieldCount; ++i)
        edits_[static_cast<std::size_t>(i)]->setText(
            mode ? QString::fromStdU16String(mode->GetSettingText(kProfile, kFieldSection, FieldKey(i).c_str(), u""))
                 : QString());
}

void CTestInfoFilterView::SaveFields() {
    const QelPtr<QelMode> mode = Context().CurrentMode();
    if (!mode) return;
    bool any = false;
    for (int i = 0; i < kFieldCount; ++i) {
        const std::u16string text = edits_[static_cast<std::size_t>(i)]->text().trimmed().toStdU16String();
        mode->SetSettingText(kProfile, kFieldSection, FieldKey(i).c_str(), text.c_str());
        // Judged after trimming, so a field of spaces is stored empty and does not switch the
        // filter on.
        any = any || !text.empty();
    }
    mode->SetSettingInt(kProfile, kSection, u"TestInfoFilter", any ? 1 : 0);
    mode->Save();
}

// Clears the edits only; the stored filter stays in force until Save.
void CTestInfoFilterView::OnReset() {
    for (QLineEdit* edit : edits_) edit->clear();
}

void CTestInfoFilterView::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(7, true);
}
