// Layout audit: geometry of the visible controls of a window against the window, their siblings
// and their texts.
#include "platform/gui/LayoutAudit.h"
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>
#include <QtMath>
#include <algorithm>
#include <functional>

namespace plat::gui {

namespace {

// Walks the visible descendants of a window and records where a control leaves its visible area,
// lies under another widget or has less room than its text needs. AuditLayout drives it: PlaceOf
// sorts out parts of composites, MeasureText picks the measuring function for the control's class,
// and Exceeds compares the size needed with the room the style gives. Item views, tab bars and
// charts hold many texts each, so they get audits of their own that append to the same list of
// findings. An empty TextFit text means there is nothing to judge.
constexpr int kUnbounded = 1 << 20;

// The window must be an ancestor of the control, or the window itself, for mapTo to give a
// meaningful position.
QRect InWindow(const QWidget& control, const QWidget& window) {
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

QString Rect(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Parts of composite widgets (a combo's line edit, a scroll area's bars, a tab bar's scroll
// arrows, a line edit's buttons) are the composite's business; controls in a scroll area may lie
// outside it, since the user scrolls to them.
enum class Place { Own, Scrolled, Internal };

// Climbs from the control towards the window. An internal parent settles the answer at once, while
// a scroll area only marks it and lets the climb go on, since that area may itself sit inside a
// composite.
Place PlaceOf(const QWidget& control, const QWidget& window) {
    Place place = Place::Own;
    for (const QWidget* p = control.parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QLineEdit*>(p))
            return Place::Internal;
        // A QScrollArea is also a QAbstractScrollArea, so it has to be tested first; the other way
        // round, every control in a scroll area would be dropped as internal.
        if (qobject_cast<const QScrollArea*>(p)) {
            place = Place::Scrolled;
        } else if (qobject_cast<const QAbstractScrollArea*>(p)) {
            // Other scrolling widgets, such as item views, place their children themselves.
            return Place::Internal;
        }
    }
    return place;
}

// Frames and boxes that only hold other controls, and blank statics, may lie under them.
bool IsContainer(const QWidget& w) {
    // A label counts as a mere holder only while it has no text, no pixmap and no movie.
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        return label->text().isEmpty() && label->pixmap().isNull() && !label->movie();
    // Exact class names are compared instead of casting, because a subclass that declares its own
    // meta-object may paint something that must not be covered.
    const char* name = w.metaObject()->className();
    for (const char* container : {"QWidget", "QFrame", "QStackedWidget", "QSplitter", "QScrollArea"})
        if (qstrcmp(name, container) == 0) return true;
    // A titled group box shows text, so a widget lying over it matters.
    if (qstrcmp(name, "QGroupBox") == 0) return static_cast<const QGroupBox&>(w).title().isEmpty();
    return false;
}

// The width the text is laid out in; the height from line to line and, on the last line, of the
// glyphs themselves (a face's line height has room to spare above and below).
QSize PlainTextSize(const QFont& font, const QRect& area, int flags, const QString& text) {
    const QFontMetrics metrics(font);
    // With word wrap the text is broken at the area's width and grows downwards; without it the
    // width is unbounded, so the result shows how wide the text wants to be.
    const QRect bound =
        metrics.boundingRect(QRect(0, 0, (flags & Qt::TextWordWrap) ? area.width() : kUnbounded, kUnbounded), flags, text);
    // Rounding recovers the line count from a height that is not an exact multiple of the spacing.
    // With a spacing of 16 and a bound of 47, 2.94 becomes 3 lines, and glyphs 11 high give 2 * 16
    // + 11 = 43. The lower limit of 1 keeps the product below from turning negative.
    const int lines = std::max(1, qRound(double(bound.height()) / metrics.lineSpacing()));
    // All lines are joined for the glyph height, so the tallest and the deepest letters of the
    // whole text count, even if the last line has neither.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int glyphs = metrics.tightBoundingRect(oneLine).height();
    return QSize(bound.width(), (lines - 1) * metrics.lineSpacing() + glyphs);
}

// The style reports the contents rectangle, so frames and check indicators are already taken off
// the room. The three kinds of button have separate style elements, with the push button's as the
// default.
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
    // The mnemonic flag keeps the ampersand that marks a shortcut from being counted as a drawn
    // character.
    fit.needed = PlainTextSize(button.font(), fit.area, Qt::TextShowMnemonic, fit.text);
    // The icon shares the contents with the caption: a caption 60 wide with an icon 16 wide needs
    // 60 + 16 + 4 = 80.
    if (!option.icon.isNull()) fit.needed.rwidth() += option.iconSize.width() + 4;
    return fit;
}

// The area starts as the contents less the label's margin on all four sides. Rich text is laid out
// by a document, plain text by font metrics.
TextFit MeasureLabel(const QLabel& label) {
    TextFit fit{label.text(), {}, label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin())};
    if (fit.text.isEmpty()) return fit;
    // Under AutoText the label itself decides by the same mightBeRichText test, so the measurement
    // follows what is drawn.
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(fit.text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        // A text document has a margin of its own by default, which would be added to the size
        // needed.
        document.setDocumentMargin(0);
        document.setHtml(fit.text);
        // The width is fixed only for wrapping labels; otherwise the ideal width is that of the
        // longest unbroken line.
        if (label.wordWrap()) document.setTextWidth(fit.area.width());
        fit.needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
        // Findings quote the text as the user reads it, without tags.
        fit.text = document.toPlainText();
        return fit;
    }
    // Alignment and wrapping travel in one set of flags, and PlainTextSize looks for the wrap flag
    // to choose its width.
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    fit.needed = PlainTextSize(label.font(), fit.area, flags, fit.text);
    return fit;
}

// The text rectangle a line edit draws in: its contents less its text margins and the two pixels
// it keeps clear on each side.
constexpr int kLineEditMargin = 2;

// Returns the fit of the widest text, with the height that belongs to that same text. Empty texts
// are skipped, and if none is left the fit keeps an empty text, which Exceeds takes as fitting.
TextFit Widest(const QFont& font, const QRect& area, const QStringList& texts) {
    TextFit fit{{}, {}, area};
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        const QSize needed = PlainTextSize(font, area, Qt::AlignLeft | Qt::AlignVCenter, text);
        // The first text that is not empty is taken whatever its width, so that the fit has a text
        // to report.
        if (fit.text.isEmpty() || needed.width() > fit.needed.width()) fit = TextFit{text, needed, area};
    }
    return fit;
}

// Every item of a combo box must read whole in its field, since the user may choose any of them.
TextFit MeasureComboBox(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    option.subControls = QStyle::SC_All;
    QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // One pixel goes from each side for every combo box. An editable one loses kLineEditMargin - 1
    // = 1 more below, which makes 2 a side, as in a line edit.
    field.adjust(1, 0, -1, 0);
    if (combo.isEditable()) field.adjust(kLineEditMargin - 1, 0, -(kLineEditMargin - 1), 0);
    QStringList texts;
    // The cap bounds the time spent on very long lists; items from the 501st on are not measured.
    for (int i = 0; i < combo.count() && i < 500; ++i) texts << combo.itemText(i);
    // What the user typed into an editable box need not be among its items.
    if (combo.isEditable()) texts << combo.currentText();
    TextFit fit = Widest(combo.font(), field, texts);
    // The first item stands for all: if it has an icon, the widest text is given room for one too.
    // An empty box yields a null icon and skips this.
    if (!combo.itemIcon(0).isNull()) fit.needed.rwidth() += combo.iconSize().width() + 4;
    return fit;
}

// Asks the style for the contents rectangle, with the frame width set only if the edit has a
// frame, then takes off the text margins and the clear pixels at each side.
TextFit MeasureLineEdit(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    QRect area = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
    area.adjust(kLineEditMargin, 0, -kLineEditMargin, 0);
    // The display text is what is painted, such as mask characters in a password field; the
    // placeholder takes its place only when that is empty.
    const QString shown = edit.displayText().isEmpty() ? edit.placeholderText() : edit.displayText();
    // A folder or file the system or the user chose scrolls within its field, as any path does.
    static const QRegularExpression absolutePath(QStringLiteral("^([/\\\\]|[A-Za-z]:[/\\\\])"));
    // Texts that begin like "/data" or "C:\data" give an empty fit and so no finding, while a
    // relative "data/x" is measured.
    if (absolutePath.match(shown).hasMatch()) return {};
    return Widest(edit.font(), area, {shown});
}

// The value shown and the range's ends, which the user steps to.
TextFit MeasureSpinBox(const QAbstractSpinBox& spin) {
    // The style works out the edit field from these options, so the frame and the step buttons
    // have to be described as the spin box shows them.
    QStyleOptionSpinBox option;
    option.initFrom(&spin);
    option.frame = spin.hasFrame();
    option.buttonSymbols = spin.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (spin.buttonSymbols() != QAbstractSpinBox::NoButtons) option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    QRect area = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &spin);
    area.adjust(kLineEditMargin, 0, -kLineEditMargin, 0);
    // The special value text, when set, is displayed in place of the minimum; when unset it is
    // empty and Widest skips it.
    QStringList texts{spin.text(), spin.specialValueText()};
    QLocale locale = spin.locale();
    // Without this the locale would write group separators that the spin box leaves out: 10000
    // would be measured as "10,000" in an English locale and come out too wide.
    if (!spin.isGroupSeparatorShown()) locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (const auto* whole = qobject_cast<const QSpinBox*>(&spin)) {
        // Prefix and suffix are drawn in the same field as the number, so they count towards its
        // width.
        for (const int end : {whole->minimum(), whole->maximum()})
            texts << whole->prefix() + locale.toString(end) + whole->suffix();
    } else if (const auto* real = qobject_cast<const QDoubleSpinBox*>(&spin)) {
        for (const double end : {real->minimum(), real->maximum()})
            texts << real->prefix() + locale.toString(end, 'f', real->decimals()) + real->suffix();
    }
    return Widest(spin.font(), area, texts);
}

// A title reads whole when it ends, with the style's margin, inside the box's frame.
TextFit MeasureGroupBoxTitle(const QGroupBox& box) {
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::AlignLeft;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box.isFlat()) option.features |= QStyleOptionFrame::Flat;
    const QStyle* style = box.style();
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // The title begins at the check box, if there is one, and otherwise at the label.
    const int start =
        box.isCheckable() ? style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &box).left()
                          : label.left();
    // The gap on the left is kept on the right as well. A box 200 wide whose title starts at 8
    // leaves 200 - 16 = 184.
    TextFit fit{box.title(), {}, QRect(start, label.top(), box.width() - 2 * start, label.height())};
    const int text = QFontMetrics(box.font()).size(Qt::TextShowMnemonic, fit.text).width();
    // The width includes the step from check box to label: with the start at 8, the label at 28
    // and text of 150, 20 + 150 = 170 is needed. The height equals the area's, so only the width
    // can fail.
    fit.needed = QSize(label.left() - start + text, label.height());
    return fit;
}

// A text that fills its area exactly still fits; one pixel more in either direction does not.
bool Exceeds(const TextFit& fit) {
    return !fit.text.isEmpty() && (fit.needed.width() > fit.area.width() || fit.needed.height() > fit.area.height());
}

// The first visible widget drawn over the part of the control its parents let show: a later
// sibling of the control or of any of its parents up to the window (later children are drawn
// over earlier ones, and they take the clicks).
const QWidget* WidgetOver(const QWidget& control, const QWidget& window) {
    QRect shown = InWindow(control, window);
    // Only the part left after clipping by each parent can be covered, so a widget over a
    // clipped-off part is no finding.
    for (const QWidget* p = control.parentWidget(); p && p != &window; p = p->parentWidget()) shown &= InWindow(*p, window);
    if (shown.isEmpty()) return nullptr;
    // Climbs one level at a time, because a later sibling of a parent covers the parent's children
    // too.
    for (const QWidget* level = &control; level != &window && level->parentWidget(); level = level->parentWidget()) {
        const QObjectList& siblings = level->parentWidget()->children();
        // The order of children is the stacking order, so the search starts just after this
        // level's own index.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(level)) + 1; i < siblings.size(); ++i) {
            const auto* over = qobject_cast<const QWidget*>(siblings[i]);
            // The list of children also holds layouts and other objects that are not widgets, and
            // dialogs that are windows of their own.
            if (!over || over->isWindow() || !over->isVisibleTo(&window)) continue;
            if (InWindow(*over, window).intersects(shown)) return over;
        }
    }
    return nullptr;
}

// Column captions narrower than the header draws them in (it cuts them at both ends).
void AuditHeader(const QAbstractItemView& view, const QWidget& window, std::vector<LayoutFinding>& findings) {
    // Only table views are examined here; for other views the header stays null and the function
    // returns.
    const auto* table = qobject_cast<const QTableView*>(&view);
    const QHeaderView* header = table ? table->horizontalHeader() : nullptr;
    if (!header || !header->isVisibleTo(&window) || !header->model()) return;
    const QRect rect = InWindow(*header, window);
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical)) continue;
        const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        // The size hint is what the header itself wants for the caption, including its margins.
        const int needed = header->sectionSizeHint(logical);
        if (text.isEmpty() || needed <= header->sectionSize(logical)) continue;
        // Section positions are relative to the header, so the header's place in the window is
        // added.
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
    // These findings give the whole view as their rectangle; the second rectangle tells which item
    // or extent is meant.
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
    // A view without an icon size of its own is measured with icons of 16 by 16.
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    const auto* list = qobject_cast<const QListView*>(&view);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    const bool iconMode = list && list->viewMode() == QListView::IconMode;
    // Icon mode stacks the icon above the text, so the two add up in height; otherwise they stand
    // side by side and add up in width.
    option.decorationPosition = iconMode ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
    option.displayAlignment = iconMode ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter;
    if ((list && list->wordWrap()) || (tree && tree->wordWrap())) option.features |= QStyleOptionViewItem::WrapText;
    option.features |= QStyleOptionViewItem::HasDisplay;
    // Kept as the state each row starts from, since rows with an icon add a flag to the shared
    // option.
    const QStyleOptionViewItem::ViewItemFeatures features = option.features;
    // The rows a user sees: a tree's open branches too, each at its indentation.
    int audited = 0;
    // A std::function, because the lambda has to call itself for open branches.
    std::function<void(const QModelIndex&)> audit = [&](const QModelIndex& parent) {
        // The counter is shared by all levels of the recursion, so the limit of 500 applies to the
        // view as a whole and not to each branch.
        for (int row = 0; row < model->rowCount(parent) && audited < 500; ++row, ++audited) {
            const QModelIndex index = model->index(row, 0, parent);
            const QRect item = view.visualRect(index);
            // The branch goes first because the recursion writes to the same option; once
            // option.rect is set for this row, nothing may overwrite it before the size hint is
            // taken.
            if (tree && tree->isExpanded(index)) audit(index);
            if (item.isEmpty()) continue;
            option.rect = item;
            // A text-only row has no room for an icon to make.
            option.features = features;
            if (index.data(Qt::DecorationRole).isValid()) option.features |= QStyleOptionViewItem::HasDecoration;
            // The view's own delegate states the size, so a custom delegate is judged by its own
            // rules.
            const QSize needed = view.itemDelegate()->sizeHint(option, index);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (needed.width() > item.width() || needed.height() > item.height())
                finding(text, QRect(item.topLeft(), needed));
        }
    };
    audit(QModelIndex());
}

// Tab captions the bar elides or squeezes, measured in the room its style gives each caption.
void AuditTabs(const QTabBar& bar, const QWidget& window, std::vector<LayoutFinding>& findings) {
    const QRect origin = InWindow(bar, window);
    const QFontMetrics metrics(bar.font());
    for (int tab = 0; tab < bar.count(); ++tab) {
        if (!bar.isTabVisible(tab)) continue;
        QStyleOptionTab option;
        option.initFrom(&bar);
        option.rect = bar.tabRect(tab);
        option.text = bar.tabText(tab);
        option.icon = bar.tabIcon(tab);
        option.iconSize = bar.iconSize();
        option.shape = bar.shape();
        option.documentMode = bar.documentMode();
        // A style may give the selected tab different room from the others.
        if (tab == bar.currentIndex()) option.state |= QStyle::State_Selected;
        // Buttons on a tab, such as a close button, take room from its caption, so the style must
        // know their sizes.
        for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (const QWidget* button = bar.tabButton(tab, side))
                (side == QTabBar::LeftSide ? option.leftButtonSize : option.rightButtonSize) = button->size();
        const QRect area = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
        const QSize needed = metrics.size(Qt::TextShowMnemonic, option.text);
        // In height only the ascent has to fit, not the full line: with an ascent of 12 and a line
        // height of 16, an area 13 high passes.
        if (option.text.isEmpty() || (needed.width() <= area.width() && metrics.ascent() <= area.height())) continue;
        findings.push_back({LayoutFinding::TextClipped, bar.objectName(), bar.metaObject()->className(), option.text,
                            option.rect.translated(origin.topLeft()), QRect(area.topLeft() + origin.topLeft(), needed)});
    }
}

bool Crosses(const QLine& line, const QRect& rect) {
    const QRectF box(rect);
    const QLineF segment(line);
    // An end inside the box settles it, and this also catches a line lying wholly inside, which
    // meets no edge.
    if (box.contains(segment.p1()) || box.contains(segment.p2())) return true;
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    // A line with both ends outside still crosses if it meets an edge: a vertical one at x = 15
    // from y = 0 to 100 cuts the top edge of a box at (10,10 20x10). Only bounded intersections
    // count, not those on the extensions of the two segments.
    return std::any_of(std::begin(edges), std::end(edges), [&segment](const QLineF& edge) {
        return segment.intersects(edge, nullptr) == QLineF::BoundedIntersection;
    });
}

// The chart's texts as its last paint at the present size placed them.
void AuditChart(const QWidget& control, const PaintedChart& chart, const QWidget& window,
                std::vector<LayoutFinding>& findings) {
    QImage canvas(control.size(), QImage::Format_RGB32);
    // Painting comes before the labels and markers are read, since it places them for the present
    // size. The image is thrown away, and the flags leave child widgets out.
    const_cast<QWidget&>(control).render(&canvas, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QPoint origin = InWindow(control, window).topLeft();
    const std::vector<PaintedChart::Label> labels = chart.PaintedLabels();
    const std::vector<QLine> markers = chart.MarkerLines();
    auto add = [&](LayoutFinding::Kind kind, const PaintedChart::Label& label, const QRect& other) {
        findings.push_back({kind, control.objectName(), control.metaObject()->className(), label.text,
                            label.rect.translated(origin), other.translated(origin)});
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const PaintedChart::Label& label = labels[i];
        // A label with an empty rectangle takes up no room on the chart.
        if (label.rect.isEmpty()) continue;
        if (!label.within.contains(label.rect)) add(LayoutFinding::LabelOutside, label, label.within);
        // Starting at i + 1 reports each overlapping pair once and keeps a label from being
        // compared with itself.
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            if (label.rect.intersects(labels[j].rect)) add(LayoutFinding::LabelOverlap, label, labels[j].rect);
        // The marker is reported as the rectangle it spans, normalized because a line may run
        // upwards or to the left.
        for (const QLine& marker : markers)
            if (Crosses(marker, label.rect)) add(LayoutFinding::LabelOverlap, label, QRect(marker.p1(), marker.p2()).normalized());
    }
}

} // namespace

QString LayoutFinding::Describe() const {
    // Both tables are indexed by the finding's kind, so a change to the order or number of kinds
    // must be made in each of them.
    static const char* const kKinds[] = {"outside its window", "under a widget", "text clipped", "chart label outside its room",
                                         "chart label over another text or a marker line"};
    static const char* const kOthers[] = {"visible area", "widget", "needs", "room", "over"};
    const char* over = kOthers[kind];
    // One arg call fills all seven places in a single pass, so a "%1" inside a control's text is
    // left as it is.
    return QStringLiteral("%1: \"%2\" %3 \"%4\" at %5, %6 %7")
        .arg(QString::fromLatin1(kKinds[kind]), objectName, className, text, Rect(rect), QString::fromLatin1(over), Rect(other));
}

TextFit MeasureText(const QWidget& control) {
    // Widgets that draw their own text are asked first, so the class they derive from does not
    // decide how they are measured. The interface is reached by dynamic_cast, since it is separate
    // from QWidget.
    if (const auto* own = dynamic_cast<const SelfDrawnText*>(&control)) {
        TextFit fit{own->DrawnText(), {}, own->TextArea()};
        fit.needed = PlainTextSize(own->TextFont(), fit.area, own->TextFlags(), fit.text);
        return fit;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return MeasureLabel(*label);
    if (qobject_cast<const QPushButton*>(&control) || qobject_cast<const QCheckBox*>(&control) ||
        qobject_cast<const QRadioButton*>(&control))
        return MeasureButton(static_cast<const QAbstractButton&>(control));
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) return MeasureComboBox(*combo);
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return MeasureLineEdit(*edit);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&control)) return MeasureSpinBox(*spin);
    if (const auto* box = qobject_cast<const QGroupBox*>(&control); box && !box->title().isEmpty())
        return MeasureGroupBoxTitle(*box);
    return {};
}

std::vector<LayoutFinding> AuditLayout(const QWidget& window) {
    std::vector<LayoutFinding> findings;
    const QRect windowRect(QPoint(0, 0), window.size());
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show once the window does, so the window need
        // not be on screen.
        if (control->isWindow() || !control->isVisibleTo(&window)) continue;
        const Place place = PlaceOf(*control, window);
        if (place == Place::Internal) continue;
        const QRect rect = InWindow(*control, window);
        auto add = [&](LayoutFinding::Kind kind, const QString& text, const QRect& other) {
            findings.push_back({kind, control->objectName(), control->metaObject()->className(), text, rect, other});
        };
        // Measured before the other checks because their findings quote this text too.
        const TextFit fit = MeasureText(*control);
        if (place == Place::Own) {
            QRect visible = windowRect;
            // The visible area is the window cut down by every parent in between. In a panel 200
            // wide at the window's left edge, a button at x = 180 and 40 wide sticks out, even if
            // the window is 400 wide.
            for (const QWidget* p = control->parentWidget(); p && p != &window; p = p->parentWidget())
                visible &= InWindow(*p, window);
            if (!visible.contains(rect)) add(LayoutFinding::OutsideWindow, fit.text, visible);
        }
        // Containers are excused only from being covered; their bounds and texts are checked like
        // those of other controls.
        if (!IsContainer(*control))
            if (const QWidget* over = WidgetOver(*control, window)) add(LayoutFinding::UnderSibling, fit.text, InWindow(*over, window));
        // The fit's area is relative to the control, so the control's position is added to place
        // it in the window.
        if (Exceeds(fit)) add(LayoutFinding::TextClipped, fit.text, QRect(rect.topLeft() + fit.area.topLeft(), fit.needed));
        if (const auto* view = qobject_cast<const QAbstractItemView*>(control)) AuditItems(*view, window, findings);
        if (const auto* bar = qobject_cast<const QTabBar*>(control)) AuditTabs(*bar, window, findings);
        if (const auto* chart = dynamic_cast<const PaintedChart*>(control)) AuditChart(*control, *chart, window, findings);
    }
    return findings;
}

} // namespace plat::gui
