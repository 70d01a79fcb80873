// Region elimination rules tab: the four lists and their write-through.
#include "factory/TabRegions.h"
#include "factory/FactoryCalculation.h"
#include "pages/TwoListMover.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

namespace {

QListWidget* RuleList(QWidget* parent, int id) {
    auto* list = new QListWidget(parent);
    plat::gui::SetControlId(list, id);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

QPushButton* MoveButton(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    plat::gui::SetControlId(button, id);
    return button;
}

QLabel* Caption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Both movers receive this function as their way of turning a rule number into text; the module's
// UTF-16 description becomes a QString here.
QString Describe(int rule) {
    return QString::fromStdU16String(CCalculationModule::GetRegionEliminationRuleDescription(rule));
}

// The rules 1..N that the applied list lacks, ascending.
std::vector<int> NotApplied(const std::vector<int>& applied) {
    std::vector<int> available;
    const int count = CCalculationModule::GetTotalNumberOfRegionEliminationRules();
    // Rule numbers start at 1, so the upper bound is inclusive. With five rules and applied {4, 2}
    // the result is {1, 3, 5}; the order of the applied list has no effect, and an empty one
    // yields every rule.
    for (int rule = 1; rule <= count; ++rule)
        if (std::find(applied.begin(), applied.end(), rule) == applied.end()) available.push_back(rule);
    return available;
}

} // namespace

// Widgets come first, then the movers that take them, then Declare, whose callbacks capture the
// mover pointers and so need beam1_ and beams23_ already assigned.
CTabRegions::CTabRegions(const PageContext& context, QWidget* parent)
    : CCalculationTab(kTemplateId, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption(this, QStringLiteral("ЛУЧ 1")), 0, 0, 1, 2);
    grid->addWidget(Caption(this, QStringLiteral("ЛУЧИ 2 и 3")), 0, 2, 1, 2);
    int column = 0;
    for (const char* heading : {"Неучтен.Правила", "Применен.Правила", "Неучтен.Правила", "Применен.Правила"})
        grid->addWidget(Caption(this, QString::fromUtf8(heading)), 1, column++);
    QPushButton* apply1 = MoveButton(this, kBeam1Apply, QStringLiteral(">>"));
    QPushButton* withdraw1 = MoveButton(this, kBeam1Withdraw, QStringLiteral("<<"));
    QPushButton* apply23 = MoveButton(this, kBeams23Apply, QStringLiteral(">>"));
    QPushButton* withdraw23 = MoveButton(this, kBeams23Withdraw, QStringLiteral("<<"));
    grid->addWidget(apply1, 2, 0, Qt::AlignCenter);
    grid->addWidget(withdraw1, 2, 1, Qt::AlignCenter);
    grid->addWidget(apply23, 2, 2, Qt::AlignCenter);
    grid->addWidget(withdraw23, 2, 3, Qt::AlignCenter);
    // The array order is also the grid column order, and each mover takes an adjacent pair,
    // available before applied. Reordering it would put lists under the wrong headings and
    // buttons.
    QListWidget* lists[] = {RuleList(this, kBeam1Available), RuleList(this, kBeam1Applied),
                            RuleList(this, kBeams23Available), RuleList(this, kBeams23Applied)};
    for (int i = 0; i < 4; ++i) grid->addWidget(lists[i], 3, i);
    grid->setRowStretch(3, 1);
    // The change is reported under the applied list's id because that is the id Declare binds; the
    // available list has no binding of its own.
    beam1_ = new TwoListMover(lists[0], lists[1], apply1, withdraw1, &Describe,
                              [this] { bindings_.ControlChanged(kBeam1Applied); }, this);
    beams23_ = new TwoListMover(lists[2], lists[3], apply23, withdraw23, &Describe,
                                [this] { bindings_.ControlChanged(kBeams23Applied); }, this);
    // Beam indices are zero-based: {0} is beam 1, {1, 2} are beams 2 and 3, which share one rule
    // list.
    Declare(kBeam1Applied, beam1_, {0});
    Declare(kBeams23Applied, beams23_, {1, 2});
    ApplySetupFonts();
}

// The first entry of beams is the one read back, while a write goes to each entry, so the vector
// must not be empty.
void CTabRegions::Declare(int id, TwoListMover* mover, std::vector<int> beams) {
    CustomBinding rules;
    // The lists as the tab holds them (loaded with the calculation); the object's own when they
    // differ, as after a write it refused.
    rules.fill = [this, mover, beam = beams.front()](QWidget&) {
        CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
        // The vectors compare by order as well as content, so {1, 2} against {2, 1} also resets
        // the lists.
        if (calc && calc->GetRegionEliminationRuleVector(beam) != mover->Applied()) {
            const std::vector<int> applied = calc->GetRegionEliminationRuleVector(beam);
            mover->SetLists(NotApplied(applied), applied);
        }
        mover->Refill();
    };
    rules.texts = [mover](const QWidget&) {
        std::vector<QString> texts;
        for (int rule : mover->Applied()) texts.push_back(QString::number(rule));
        return texts;
    };
    // The rules go into the calculation before SaveFile, whose result becomes the result of the
    // write. Without a page or calculation nothing is stored and the write reports failure.
    rules.write = [this, mover, beams](const QWidget&, const std::vector<bool>&) {
        CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
        if (!calc) return false;
        for (int beam : beams) calc->SetRegionEliminationRuleVector(mover->Applied(), beam);
        return calc->SaveFile();
    };
    bindings_.Bind(Binding::Custom(id, std::move(rules)).WriteAtOnce());
}

// A null page leaves the earlier one attached. A page without a calculation is still remembered,
// but the lists stay as they were.
void CTabRegions::AttachCalculation(CFactoryCalculation* page) {
    if (!page) return;
    page_ = page;
    CCalculationModule* calc = page->Calculation();
    if (!calc) return;
    const std::vector<int> applied1 = calc->GetRegionEliminationRuleVector(0);
    // Index 1 speaks for both beams 2 and 3, matching the first entry declared for that list.
    const std::vector<int> applied23 = calc->GetRegionEliminationRuleVector(1);
    beam1_->SetLists(NotApplied(applied1), applied1);
    beams23_->SetLists(NotApplied(applied23), applied23);
    // The lists must be set by now: fill then finds them equal to the calculation's and only
    // refills the widgets.
    RefreshPage();
}

void CTabRegions::RefreshPage() { bindings_.Fill(); }

void CTabRegions::DisableTab() { SetChildrenEnabled(false); }

void CTabRegions::EnableTab() {
    // The blanket enable runs before the movers' own calls, so it cannot override what they set.
    SetChildrenEnabled(true);
    beam1_->SetEnabled(true);
    beams23_->SetEnabled(true);
}
