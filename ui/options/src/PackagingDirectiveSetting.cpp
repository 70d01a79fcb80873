// The packaging-directive page.
#include "options/PackagingDirectiveSetting.h"
#include "pages/StringIds.h"
#include "calc/CalculationModule.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <set>

namespace {
constexpr int kButtonSize = 48;
// Rows a finger can pick.
constexpr int kItemHeight = 28;

// The text and height are set before the item joins the list, because a sorting list places an
// item by its text as it is inserted. The hint's width of 0 leaves only the height to matter.
void AddItem(QListWidget* list, const std::u16string& element) {
    auto* item = new QListWidgetItem(QString::fromStdU16String(element));
    item->setSizeHint(QSize(0, kItemHeight));
    list->addItem(item);
}

// Returns a list without a parent; the grid of the group box takes ownership when the constructor
// adds it. Sorting is on, so a row index says nothing about the order in which elements were
// added.
QListWidget* AddList(int id) {
    auto* list = new QListWidget;
    plat::gui::SetControlId(list, id);
    list->setSortingEnabled(true);
    return list;
}
} // namespace

CPackagingDirectiveSetting::CPackagingDirectiveSetting(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* edits = new QGridLayout;
    const std::pair<int, QString> fields[] = {{kActionLevel, QStringLiteral("Пороговый уровень")},
                                              {kNSigma, QStringLiteral("N Sigma")}};
    int column = 0;
    for (const auto& [id, label] : fields) {
        edits->addWidget(new QLabel(label), 0, column);
        QLineEdit* edit = CreateEditField(nullptr, label.toStdU16String());
        plat::gui::SetControlId(edit, id);
        edit->setFont(SetupFont16());
        edits->addWidget(edit, 1, column++);
    }
    Body()->addLayout(edits);

    auto* group = new QGroupBox(QStringLiteral("Эл-т по Упак.Директиве"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Не включ.")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Включ.")), 0, 2);
    notCovered_ = AddList(kNotCovered);
    covered_ = AddList(kCovered);
    // The lists take the group's height; the move buttons stay at their top.
    grid->addWidget(notCovered_, 1, 0, 3, 1);
    grid->addWidget(covered_, 1, 2, 3, 1);
    grid->setRowStretch(3, 1);
    const std::pair<int, QString> moves[] = {{kCover, QStringLiteral(">>")}, {kUncover, QStringLiteral("<<")}};
    int row = 1;
    for (const auto& [id, text] : moves) {
        auto* button = new CK73Button(group);
        button->setText(text);
        plat::gui::SetControlId(button, id);
        button->setMinimumSize(kButtonSize, kButtonSize);
        grid->addWidget(button, row++, 1);
    }
    Body()->addWidget(group, 1);

    // The buttons were local to the loop above, so they are found again by id, starting from the
    // page. That works because the group is already in the body by now.
    connect(plat::gui::FindControl<QAbstractButton>(this, kCover), &QAbstractButton::clicked, this,
            [this] { Move(notCovered_, covered_, true); });
    connect(plat::gui::FindControl<QAbstractButton>(this, kUncover), &QAbstractButton::clicked, this,
            [this] { Move(covered_, notCovered_, false); });
    connect(notCovered_, &QListWidget::itemSelectionChanged, this, &CPackagingDirectiveSetting::UpdateButtons);
    connect(covered_, &QListWidget::itemSelectionChanged, this, &CPackagingDirectiveSetting::UpdateButtons);

    // Texts are stored as typed, when their edit is finished.
    Bind(Binding::Text(kActionLevel, SettingRef::Mode(u"PackagingDirectiveActionLevel")).WriteAtOnce());
    Bind(Binding::Text(kNSigma, SettingRef::Mode(u"PackagingDirectiveNSigmaLOD")).WriteAtOnce());
}

// Rebuilds both lists from nothing, so a repeated call adds no duplicates. Without a current mode
// or a calculation module the lists stay empty and UpdateButtons turns both move buttons off.
void CPackagingDirectiveSetting::RefreshPage() {
    Bindings().Fill();
    notCovered_->clear();
    covered_->clear();
    QelPtr<QelMode> mode = Context().CurrentMode();
    CCalculationModule* calc = CalculationModule();
    if (mode && calc) {
        // A set keeps an element that several beams measure down to one entry, so it lands in one
        // list once.
        std::set<std::string> elements;
        calc->GetUniqueElementRegionFromAllBeam(elements);
        for (const std::string& name : elements) {
            const std::u16string element = plat::FromUtf8(name);
            // Starts at 0, so an element for which no value is read goes to the not-covered list.
            int covered = 0;
            GetIntProperty(mode.Get(), CoverName(element).c_str(), covered);
            AddItem(covered ? covered_ : notCovered_, element);
        }
    }
    // Preselecting the first row makes the move buttons usable at once. An empty list gets no
    // selection here, which is why UpdateButtons is also called directly.
    for (QListWidget* list : {notCovered_, covered_})
        if (list->count() > 0) list->setCurrentRow(0);
    UpdateButtons();
}

// Stores first and moves second: the item changes lists after both the property and the mode were
// written, so a failed write leaves the lists as they were.
void CPackagingDirectiveSetting::Move(QListWidget* from, QListWidget* to, bool covered) {
    QListWidgetItem* item = from->currentItem();
    QelPtr<QelMode> mode = Context().CurrentMode();
    // In Qt an item can be current without being selected, so both are tested. UpdateButtons goes
    // by the selection as well.
    if (!item || !item->isSelected() || !mode) return;
    const std::u16string element = item->text().toStdU16String();
    if (FAILED(SetIntProperty(mode.Get(), CoverName(element).c_str(), covered ? 1 : 0)) || FAILED(mode->Save())) {
        Warn(Context().String(strid::SaveFailed));
        return;
    }
    // takeItem hands ownership to the caller, hence the delete. The element's text was copied
    // beforehand because the item is gone after this line.
    delete from->takeItem(from->row(item));
    AddItem(to, element);
    UpdateButtons();
}

// Each button follows the selection of the list it takes from. Both lookups need the controls to
// exist, so the constructor connects the selection signals after creating them.
void CPackagingDirectiveSetting::UpdateButtons() {
    plat::gui::FindControl<QWidget>(this, kCover)->setEnabled(!notCovered_->selectedItems().isEmpty());
    plat::gui::FindControl<QWidget>(this, kUncover)->setEnabled(!covered_->selectedItems().isEmpty());
}
