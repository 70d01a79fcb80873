// System information page: version text, hardware status, error log.
#include "shell/SystemInfo.h"
#include "pages/PageText.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelPtr.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "shell/ListBoxHelpers.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>

#ifndef QUELVA_VERSION_TEXT
// Used only when the build does not define the version text itself.
#define QUELVA_VERSION_TEXT "0.0.0"
#endif

// Shows version text beside an area shared by the hardware status and the error log, which the
// toggle button swaps. Error lines may arrive before the page is set up: they wait in pending_
// until OnInitialUpdate sets initialised_ and flushes them, and later lines go through the same
// queue straight into the list. Instrument events fill the hardware text, but only while the page
// is visible. OnInitialUpdate also attaches the anchors, which resizeEvent needs before it can lay
// the controls out again.
CSystemInfo::CSystemInfo(QWidget* parent, bool touchPlatform)
    : CSetupPage(PageContextOf(parent), kTemplateId, parent), touch_(touchPlatform), statusLabel_(new QLabel(this)),
      hardware_(new QLabel(this)), version_(new QLabel(this)), toggle_(new CK73Button(this)),
      list_(new QListWidget(this)) {
    // Template 718, 360 x 217 dialog units.
    resize(540, 353);
    statusLabel_->setText(QStringLiteral("Статус оборуд."));
    statusLabel_->setGeometry(10, 10, 250, 24);
    hardware_->setGeometry(10, 40, 250, 250);
    hardware_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hardware_->setWordWrap(true);
    version_->setGeometry(280, 40, 250, 250);
    version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    version_->setWordWrap(true);
    toggle_->setText(QStringLiteral("Журнал ошибок"));
    toggle_->setGeometry(380, 303, 150, 40);
    list_->setGeometry(10, 40, 250, 250);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    plat::gui::SetControlId(statusLabel_, kStatusLabel);
    plat::gui::SetControlId(hardware_, kHardwareText);
    plat::gui::SetControlId(version_, kVersionText);
    plat::gui::SetControlId(toggle_, kErrorLogToggle);
    plat::gui::SetControlId(list_, kErrorLogList);
    connect(toggle_, &QAbstractButton::clicked, this, &CSystemInfo::OnErrorLogToggle);
}

void CSystemInfo::OnInitialUpdate() {
    // The list covers the status area when shown.
    QRect listRect = list_->geometry();
    // Moves the top edge only, the bottom stays: from y 40 and height 250 the list goes to y 10
    // and height 280.
    listRect.setTop(statusLabel_->geometry().top());
    list_->setGeometry(listRect);
    anchors_.Attach(this);
    // The list takes the status text's place and scales as it does: stretched to the right it
    // would cover the version lines beside it.
    anchors_.AddControl(kErrorLogList, CAnchorLayout::kScaleX | CAnchorLayout::kScaleY);
    anchors_.AddControl(kErrorLogToggle, CAnchorLayout::kMoveX | CAnchorLayout::kMoveY);
    anchors_.AddControl(kStatusLabel, CAnchorLayout::kScaleX);
    anchors_.AddControl(kHardwareText, CAnchorLayout::kScaleX | CAnchorLayout::kScaleY);
    anchors_.AddControl(kVersionText, CAnchorLayout::kScaleX | CAnchorLayout::kScaleY);
    version_->setText(Q(VersionText(QCoreApplication::applicationDirPath(), touch_)));
    for (QWidget* w : {static_cast<QWidget*>(hardware_), static_cast<QWidget*>(version_), static_cast<QWidget*>(list_),
                       static_cast<QWidget*>(toggle_)})
        w->setFont(SetupFont16());
    statusLabel_->setFont(SetupFont18());
    // OnErrorLogToggle reads the button's checked state, so the button starts unchecked here,
    // matching the hidden list and the visible status.
    toggle_->SetCheckStyle(true);
    toggle_->SetChecked(false);
    toggle_->show();
    list_->hide();
    hardware_->clear();
    // Set before the flush and after the list is ready. From here on AddErrorLogText no longer
    // leaves lines waiting.
    initialised_ = true;
    FlushPending();
}

// Returns an empty text when neither UI file is in the folder. Otherwise string 1079 (touch) or
// 128 comes first, on a line of its own if not empty, followed by string 622, a colon and the
// version, such as "0.0.0" with the fallback above.
std::u16string CSystemInfo::VersionText(const QString& folder, bool touchPlatform) {
    const bool present = QFileInfo::exists(folder + QStringLiteral("/QuelvaK73UI.ui")) ||
                         QFileInfo::exists(folder + QStringLiteral("/QuelvaBasicPCUI.ui"));
    if (!present) return u"";
    // The build's own version stands in for the file's version resource.
    std::u16string text = touchPlatform ? plat::gui::LoadStringById(1079) : plat::gui::LoadStringById(128);
    if (!text.empty()) text += u"\n";
    text += plat::gui::LoadStringById(622) + u": " + U(QStringLiteral(QUELVA_VERSION_TEXT));
    return text;
}

void CSystemInfo::OnErrorLogToggle() {
    const bool log = toggle_->IsChecked();
    // The list covers the status area, its heading included: the heading goes with the status.
    hardware_->setVisible(!log);
    statusLabel_->setVisible(!log);
    list_->setVisible(log);
}

void CSystemInfo::AddErrorLogLine(QelObject* report) {
    // The ID is compared by its characters, not by pointer. The cast below relies on this check,
    // since nothing else confirms the object's type.
    if (!report || !report->GetID() || std::u16string_view(report->GetID()) != kQelErrorReportId) return;
    AddErrorLogText(static_cast<QelErrorReport*>(report)->GetText());
}

void CSystemInfo::AddErrorLogText(const std::u16string& text) {
    // The queue holds at most kMaxLines. Before the page is set up, the oldest waiting lines are
    // dropped to make room for new ones.
    pending_.push_back(text);
    while (pending_.size() > kMaxLines) pending_.pop_front();
    if (initialised_) FlushPending();
}

// Moves the waiting lines into the list in order of arrival, then trims the list from row 0, the
// oldest. takeItem hands the row over to the caller, hence the delete. The list and the queue are
// capped separately, so both loops are needed.
void CSystemInfo::FlushPending() {
    while (!pending_.empty()) {
        list_->addItem(Q(pending_.front()));
        pending_.pop_front();
    }
    while (static_cast<std::size_t>(list_->count()) > kMaxLines) delete list_->takeItem(0);
    if (list_->count() > 0) {
        const int widest = ListBoxGetMaxTextWidth(list_);
        // The range is the part of the widest line that does not fit: 400 pixels of text in a 248
        // pixel viewport give 0 to 152, and 200 pixels of text give 0, no scrolling.
        list_->horizontalScrollBar()->setRange(0, std::max(0, widest - list_->viewport()->width()));
        list_->horizontalScrollBar()->setPageStep(list_->width());
        // Each flush brings the view back to the start of the lines.
        list_->horizontalScrollBar()->setValue(0);
    }
}

void CSystemInfo::UpdateInstrumentInfo(QelObject* info) {
    if (!info || !info->GetID() || std::u16string_view(info->GetID()) != kInstrumentInfoEventId) return;
    auto* event = static_cast<QelEvent*>(info);
    int code = 0;
    // Codes below 100 are not for this page, and events that come while it is hidden are dropped,
    // not stored for later.
    if (FAILED(GetEventPropertyInt(event, u"InfoCode", code)) || code < 100 || !isVisible()) return;
    std::u16string serial;
    GetEventPropertyString(event, u"SerialNumber", serial);
    // The serial number line is only the fallback: if a measurement control is available, its
    // status text replaces the line. The event's InfoText is appended in both cases.
    std::u16string text = u"SN: " + serial + u"\n";
    if (QelPtr<QelMeasurementControl> control = Context().SystemMeasurementControl())
        text = control->GetStatusText();
    std::u16string infoText;
    GetEventPropertyString(event, u"InfoText", infoText);
    hardware_->setText(Q(text + infoText));
    hardware_->repaint();
}

void CSystemInfo::resizeEvent(QResizeEvent* event) {
    CSetupPage::resizeEvent(event);
    // A resize can come before OnInitialUpdate has attached the layout.
    if (anchors_.IsAttached()) anchors_.Relayout();
}

std::optional<QColor> CSystemInfo::GetBackgroundBrush(QWidget* control) {
    // Labels get white whatever their ID; the list, the button and other controls keep the base
    // page's choice.
    if (qobject_cast<QLabel*>(control)) return QColor(Qt::white);
    return CSetupPage::GetBackgroundBrush(control);
}
