// Factory menu: its buttons follow the login level at every entry.
#include "factory/FactorySetup.h"
#include "pages/FactoryAccess.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Login level that gets its own refusal text in EnterPage; every other level without factory
// rights shares the second text.
constexpr int kAdminLevel = 1;
constexpr int kAdminRefusal = 431;
constexpr int kUserRefusal = 430;
} // namespace

// Each entry joins a control id, a caption and the page its button opens. The table is built once,
// on the first call, and its order is the order of the grid.
const std::vector<CFactorySetup::Entry>& CFactorySetup::Entries() {
    static const std::vector<Entry> entries = {
        {1020, u"Cal Check/Настр DPP", 16},         {741, u"Дополнит.настр DPP/PDB/PCB", 13},
        {1408, u"Библ.измер.", 17},                 {1019, u"Установки вычисл.", 19},
        {kLeadPaintButton, u"Pb в краске", 34},     {1405, u"Актив.режима/Настройки луча", 20},
        {1406, u"Настройки калибровки", 18},        {1407, u"Настроить табл. пределов", 15},
        {14158, u"Оборуд/Проч.устан.", 37},         {1022, u"Методы", 33},
    };
    return entries;
}

CFactorySetup::CFactorySetup(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Заводские настройки"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    status_ = new QLabel(this);
    plat::gui::SetControlId(status_, kStatusText);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    const std::vector<Entry>& entries = Entries();
    // Two columns filled downwards: 10 entries give 5 rows, so entry 7 lands in row 2 of column 1.
    // The count must stay even, because an eleventh entry would get 10 / 5 = 2 and open a third
    // column.
    const int rows = static_cast<int>(entries.size()) / 2;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, entries[i].control);
        button->setText(QString::fromStdU16String(entries[i].caption));
        button->setMinimumHeight(44);
        // Copied out so that the slot holds the page number itself and not a reference to the
        // loop's counter.
        const int page = entries[i].page;
        connect(button, &CK73Button::clicked, this, [this, page] {
            if (m_pContainer) m_pContainer->ShowPage(page, true);
        });
        grid->addWidget(button, i % rows, i / rows);
        buttons_.push_back(button);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    ApplySetupFonts();
}

// Reads the level afresh, so a login made since the last visit takes effect here. Only the factory
// level enables the buttons and clears the status line; level 1 sees string 431, any other level
// string 430.
bool CFactorySetup::EnterPage() {
    const int level = context_.LoginLevel();
    const bool factory = level == kFactoryLoginLevel;
    for (CK73Button* button : buttons_) button->setEnabled(factory);
    const int refusal = level == kAdminLevel ? kAdminRefusal : kUserRefusal;
    status_->setText(factory ? QString() : QString::fromStdU16String(context_.String(refusal)));
    return true;
}
