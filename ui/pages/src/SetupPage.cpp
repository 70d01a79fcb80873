// Declared setup pages: fill on entry, Back and Save.
#include "pages/SetupPage.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// The touch buttons' size on the setup pages: they give no size hint of their own.
constexpr int kButtonHeight = 40;
constexpr int kButtonMinWidth = 110;
constexpr int kButtonTextPadding = 24;

SettingStore& StoreOf(std::unique_ptr<ServiceSettingStore>& own, SettingStore* given, const PageContext& context) {
    if (given) return *given;
    own = std::make_unique<ServiceSettingStore>(context);
    return *own;
}
} // namespace

CSetupPage::CSetupPage(const PageContext& context, int templateId, QWidget* parent, SettingStore* store)
    : CSetupBaseFormView(templateId, 0, 0, parent), context_(context),
      bindings_(*this, StoreOf(ownStore_, store, context), context) {
    outer_ = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    buttons_ = new QHBoxLayout;
    outer_->addLayout(body_);
    outer_->addStretch(1);
    outer_->addLayout(buttons_);
}

bool CSetupPage::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // A body item added with a stretch (a list, a table) takes the page's free height down
        // to the buttons; otherwise the free height stays below the body.
        bool grows = false;
        for (int i = 0; i < body_->count(); ++i) grows = grows || body_->stretch(i) > 0;
        outer_->setStretch(0, grows ? 1 : 0);
        outer_->setStretch(1, grows ? 0 : 1);
    }
    return CSetupBaseFormView::event(event);
}

bool CSetupPage::EnterPage() {
    bindings_.Fill();
    return true;
}

CK73Button* CSetupPage::AddButton(int id, const QString& text) {
    auto* button = new CK73Button(this);
    button->setText(text);
    plat::gui::SetControlId(button, id);
    const int width = QFontMetrics(SetupFont16()).horizontalAdvance(text) + kButtonTextPadding;
    button->setMinimumSize(std::max(kButtonMinWidth, width), kButtonHeight);
    buttons_->addWidget(button);
    return button;
}

void CSetupPage::AddBackAndSave(const QString& saveText) {
    connect(AddButton(kBackButton, QStringLiteral("Назад")), &QAbstractButton::clicked, this, &CSetupPage::OnBack);
    connect(AddButton(kSaveButton, saveText), &QAbstractButton::clicked, this, &CSetupPage::OnSave);
}

void CSetupPage::OnBack() {
    bindings_.Revert();
    Leave();
}

void CSetupPage::OnSave() {
    if (bindings_.Save()) Saved();
}

void CSetupPage::Saved() { Leave(); }

void CSetupPage::Leave() {
    if (m_pContainer) m_pContainer->NavigateBack();
}
