// Layout audit: geometry of the visible controls of a window against the window, their siblings
// and their texts.
#include "platform/gui/LayoutAudit.h"
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace plat::gui {

namespace {

constexpr int kUnbounded = 1 << 20;

QRect InWindow(const QWidget& control, const QWidget& window) {
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

QString Rect(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Parts of composite widgets (a combo's line edit, a scroll area's bars) are the composite's
// business; controls in a scroll area may lie outside it, since the user scrolls to them.
enum class Place { Own, Scrolled, Internal };

Place PlaceOf(const QWidget& control, const QWidget& window) {
    Place place = Place::Own;
    for (const QWidget* p = control.parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) return Place::Internal;
        if (qobject_cast<const QScrollArea*>(p)) {
            place = Place::Scrolled;
        } else if (qobject_cast<const QAbstractScrollArea*>(p)) {
            return Place::Internal;
        }
    }
    return place;
}

// Frames and boxes that only hold other controls, and blank statics, may lie under them.
bool IsContainer(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        return label->text().isEmpty() && label->pixmap().isNull() && !label->movie();
    const char* name = w.metaObject()->className();
    for (const char* container : {"QWidget", "QFrame", "QStackedWidget", "QSplitter", "QScrollArea"})
        if (qstrcmp(name, container) == 0) return true;
    if (qstrcmp(name, "QGroupBox") == 0) return static_cast<const QGroupBox&>(w).title().isEmpty();
    return false;
}

// The width the text is laid out in; the height from line to line and, on the last line, of the
// glyphs themselves (a face's line height has room to spare above and below).
QSize PlainTextSize(const QFont& font, const QRect& area, int flags, const QString& text) {
    const QFontMetrics metrics(font);
    const QRect bound =
        metrics.boundingRect(QRect(0, 0, (flags & Qt::TextWordWrap) ? area.width() : kUnbounded, kUnbounded), flags, text);
    const int lines = std::max(1, qRound(double(bound.height()) / metrics.lineSpacing()));
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int glyphs = metrics.tightBoundingRect(oneLine).height();
    return QSize(bound.width(), (lines - 1) * metrics.lineSpacing() + glyphs);
}

TextFit MeasureButton(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button)) element = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(&button)) element = QStyle::SE_RadioButtonContents;
    TextFit fit{button.text(), {}, button.style()->subElementRect(element, &option, &button)};
    fit.needed = PlainTextSize(button.font(), fit.area, Qt::TextShowMnemonic, fit.text);
    if (!option.icon.isNull()) fit.needed.rwidth() += option.iconSize.width() + 4;
    return fit;
}

TextFit MeasureLabel(const QLabel& label) {
    TextFit fit{label.text(), {}, label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin())};
    if (fit.text.isEmpty()) return fit;
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(fit.text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(fit.text);
        if (label.wordWrap()) document.setTextWidth(fit.area.width());
        fit.needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
        fit.text = document.toPlainText();
        return fit;
    }
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    fit.needed = PlainTextSize(label.font(), fit.area, flags, fit.text);
    return fit;
}

bool Exceeds(const TextFit& fit) {
    return !fit.text.isEmpty() && (fit.needed.width() > fit.area.width() || fit.needed.height() > fit.area.height());
}

// Column captions narrower than the header draws them in (it cuts them at both ends).
void AuditHeader(const QAbstractItemView& view, const QWidget& window, std::vector<LayoutFinding>& findings) {
    const auto* table = qobject_cast<const QTableView*>(&view);
    const QHeaderView* header = table ? table->horizontalHeader() : nullptr;
    if (!header || !header->isVisibleTo(&window) || !header->model()) return;
    const QRect rect = InWindow(*header, window);
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical)) continue;
        const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        const int needed = header->sectionSizeHint(logical);
        if (text.isEmpty() || needed <= header->sectionSize(logical)) continue;
        const QRect section(rect.x() + header->sectionViewportPosition(logical), rect.y(), header->sectionSize(logical),
                            rect.height());
        findings.push_back({LayoutFinding::TextClipped, view.objectName(), view.metaObject()->className(), text, section,
                            QRect(section.topLeft(), QSize(needed, rect.height()))});
    }
}

// Items of a list that are cut or that the user must scroll sideways to.
void AuditItems(const QAbstractItemView& view, const QWidget& window, std::vector<LayoutFinding>& findings) {
    AuditHeader(view, window, findings);
    const QRect rect = InWindow(view, window);
    auto finding = [&](const QString& text, const QRect& other) {
        findings.push_back({LayoutFinding::TextClipped, view.objectName(), view.metaObject()->className(), text, rect, other});
    };
    const QScrollBar* bar = view.horizontalScrollBar();
    if (bar && bar->isVisibleTo(&window) && bar->maximum() > bar->minimum())
        finding(QStringLiteral("(scrolls sideways)"), QRect(0, 0, view.viewport()->width() + bar->maximum(), view.height()));
    const QAbstractItemModel* model = view.model();
    if (!model) return;
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.font = view.font();
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    const auto* list = qobject_cast<const QListView*>(&view);
    const bool iconMode = list && list->viewMode() == QListView::IconMode;
    option.decorationPosition = iconMode ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
    option.displayAlignment = iconMode ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter;
    if (list && list->wordWrap()) option.features |= QStyleOptionViewItem::WrapText;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QStyleOptionViewItem::ViewItemFeatures features = option.features;
    for (int row = 0; row < model->rowCount() && row < 500; ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect item = view.visualRect(index);
        if (item.isEmpty()) continue;
        option.rect = item;
        // A text-only row has no room for an icon to make.
        option.features = features;
        if (index.data(Qt::DecorationRole).isValid()) option.features |= QStyleOptionViewItem::HasDecoration;
        const QSize needed = view.itemDelegate()->sizeHint(option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (needed.width() > item.width() || needed.height() > item.height())
            finding(text, QRect(item.topLeft(), needed));
    }
}

} // namespace

QString LayoutFinding::Describe() const {
    static const char* const kKinds[] = {"outside its window", "under a sibling", "text clipped"};
    const char* over = kind == OutsideWindow ? "visible area" : kind == UnderSibling ? "sibling" : "needs";
    return QStringLiteral("%1: \"%2\" %3 \"%4\" at %5, %6 %7")
        .arg(QString::fromLatin1(kKinds[kind]), objectName, className, text, Rect(rect), QString::fromLatin1(over), Rect(other));
}

TextFit MeasureText(const QWidget& control) {
    if (const auto* own = dynamic_cast<const SelfDrawnText*>(&control)) {
        TextFit fit{own->DrawnText(), {}, own->TextArea()};
        fit.needed = PlainTextSize(own->TextFont(), fit.area, own->TextFlags(), fit.text);
        return fit;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return MeasureLabel(*label);
    if (qobject_cast<const QPushButton*>(&control) || qobject_cast<const QCheckBox*>(&control) ||
        qobject_cast<const QRadioButton*>(&control))
        return MeasureButton(static_cast<const QAbstractButton&>(control));
    return {};
}

std::vector<LayoutFinding> AuditLayout(const QWidget& window) {
    std::vector<LayoutFinding> findings;
    const QRect windowRect(QPoint(0, 0), window.size());
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isWindow() || !control->isVisibleTo(&window)) continue;
        const Place place = PlaceOf(*control, window);
        if (place == Place::Internal) continue;
        const QRect rect = InWindow(*control, window);
        auto add = [&](LayoutFinding::Kind kind, const QString& text, const QRect& other) {
            findings.push_back({kind, control->objectName(), control->metaObject()->className(), text, rect, other});
        };
        const TextFit fit = MeasureText(*control);
        if (place == Place::Own) {
            QRect visible = windowRect;
            for (const QWidget* p = control->parentWidget(); p && p != &window; p = p->parentWidget())
                visible &= InWindow(*p, window);
            if (!visible.contains(rect)) add(LayoutFinding::OutsideWindow, fit.text, visible);
        }
        if (!IsContainer(*control) && control->parentWidget()) {
            const QObjectList& siblings = control->parentWidget()->children();
            // Later children are drawn over earlier ones.
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(control)) + 1; i < siblings.size(); ++i) {
                const auto* over = qobject_cast<const QWidget*>(siblings[i]);
                if (!over || over->isWindow() || !over->isVisibleTo(&window)) continue;
                if (!over->geometry().intersects(control->geometry())) continue;
                add(LayoutFinding::UnderSibling, fit.text, InWindow(*over, window));
                break;
            }
        }
        if (Exceeds(fit)) add(LayoutFinding::TextClipped, fit.text, QRect(rect.topLeft() + fit.area.topLeft(), fit.needed));
        if (const auto* view = qobject_cast<const QAbstractItemView*>(control)) AuditItems(*view, window, findings);
    }
    return findings;
}

} // namespace plat::gui
