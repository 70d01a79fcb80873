// The status window of the bridge program.
#include "StatusWindow.h"
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QString>

namespace {
// The size is passed explicitly because fromUtf16 would otherwise stop at the first null
// character.
QString ToQString(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
// 143 x 162 dialog units at 8-point type.
constexpr int kWidth = 215;
constexpr int kHeight = 263 + 200;
// Height taken away while the detail is hidden: 463 - 200 leaves 263.
constexpr int kCompactBy = 200;
} // namespace

StatusWindow::StatusWindow(StatusModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("SartoComm"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(kWidth, kHeight);
    detail_ = new QCheckBox(QStringLiteral("Show Detail"), this);
    detail_->setObjectName(QStringLiteral("1001"));
    detail_->setGeometry(8, 8, 120, 20);
    auto* label = new QLabel(QStringLiteral("Status:"), this);
    label->setGeometry(8, 34, 50, 20);
    status_ = new QLabel(QStringLiteral("Not connected"), this);
    status_->setObjectName(QStringLiteral("1002"));
    // Two lines: the status names the connected clients.
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setGeometry(60, 34, kWidth - 68, 30);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1000"));
    list_->setEnabled(false);
    // Lines longer than the narrow window wrap instead of being cut at its edge.
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setGeometry(8, 66, kWidth - 16, kHeight - 74);
    list_->hide();
    full_ = QRect(100, 100, kWidth, kHeight);
    compact_ = full_.adjusted(0, 0, 0, -kCompactBy);
    connect(detail_, &QCheckBox::toggled, this, &StatusWindow::OnShowDetail);
    // The model may report a change from another thread, but widgets may only be touched on their
    // own. The queued call runs Refresh from this window's event loop; it is found by name, so
    // Refresh must stay a slot.
    model_.SetObserver([this] { QMetaObject::invokeMethod(this, "Refresh", Qt::QueuedConnection); });
    // The box starts unchecked and has sent no toggled signal, so this call sets the compact size
    // and shows the window.
    OnShowDetail();
    Refresh();
}

// The observer captured this window, so it is removed before the window goes; the model must
// outlive the window.
StatusWindow::~StatusWindow() { model_.SetObserver({}); }

void StatusWindow::Refresh() {
    status_->setText(ToQString(model_.StatusText()));
    const auto lines = model_.Lines();
    list_->clear();
    for (const auto& line : lines) {
        list_->addItem(ToQString(line));
    }
    // Selecting the last row scrolls the newest line into view: three lines select row 2. An empty
    // list has no row to select.
    if (!lines.empty()) {
        list_->setCurrentRow(static_cast<int>(lines.size()) - 1);
    }
}

void StatusWindow::OnShowDetail() {
    const bool on = detail_->isChecked();
    list_->setVisible(on);
    // Both rectangles start at (100, 100), so each toggle also moves the window back there.
    setGeometry(on ? full_ : compact_);
    show();
    raise();
}
