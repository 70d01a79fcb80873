// The layout audit catches a clipped text or column caption, a control outside its window, one under
// a sibling and a list that scrolls sideways, and passes a clean window; the named faces resolve to
// narrow ones.
#include "platform/gui/FontSubstitutes.h"
#include "platform/gui/LayoutAudit.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/TestApplication.h"
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using plat::gui::LayoutFinding;

// The parent owns the widget, and the object name is what the findings are compared with. A widget
// made in a window already on screen stays hidden until show() is called, so the tests do that
// before they audit.
template <typename T>
T* Make(QWidget* parent, const char* name, const QRect& rect, const QString& text = {}) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    // The requirement depends on T, so for a type without setText, such as QGroupBox or
    // QTableWidget, the call is dropped at compile time and the text is ignored. The same helper
    // thus serves captioned controls and plain containers.
    if constexpr (requires { w->setText(text); }) w->setText(text);
    w->setGeometry(rect);
    return w;
}

// A self-painted caption drawn in the control less a 2-pixel frame.
class PaintedCaption : public QWidget, public plat::gui::SelfDrawnText {
public:
    using QWidget::QWidget;
    QString caption;
    // Having this method is what lets Make hand over the caption. It only stores the text, as
    // nothing is painted here; the audit learns it through DrawnText.
    void setText(const QString& text) { caption = text; }
    QString DrawnText() const override { return caption; }
    // A face of 50 by 25, for instance, leaves 46 by 21 for the text.
    QRect TextArea() const override { return rect().adjusted(2, 2, -2, -2); }
    QFont TextFont() const override { return font(); }
    // There is no word-wrap flag, so the caption counts as a single line.
    int TextFlags() const override { return Qt::AlignCenter; }
};

struct Window {
    // The comma expression creates the application before the widget. The order is vital, because
    // this initialiser runs before the constructor's body and a widget cannot exist without an
    // application.
    std::unique_ptr<QWidget> window = (plat::gui::TestApplication(), std::make_unique<QWidget>());
    Window() {
        window->resize(400, 300);
        // The window is shown while still empty, so children added later have to be shown one by
        // one.
        window->show();
        QCoreApplication::processEvents();
    }
    std::vector<LayoutFinding> Audit() {
        // Lets pending show and layout events take effect, so that the audit reads the final
        // geometry.
        QCoreApplication::processEvents();
        return plat::gui::AuditLayout(*window);
    }
};

TEST(LayoutAudit, ACleanWindowHasNoFinding) {
    Window w;
    // Made first and so stacked at the bottom. The other controls lie over it, and that must not
    // count as a fault.
    auto* box = Make<QGroupBox>(w.window.get(), "backdrop", QRect(0, 0, 400, 300));
    auto* ok = Make<QPushButton>(w.window.get(), "ok", QRect(10, 10, 0, 0), QStringLiteral("Сохранить"));
    ok->resize(ok->sizeHint());
    auto* check = Make<QCheckBox>(w.window.get(), "check", QRect(10, 60, 0, 0), QStringLiteral("ID пика"));
    check->resize(check->sizeHint());
    Make<QLabel>(w.window.get(), "label", QRect(10, 100, 380, 60), QStringLiteral("Текст:"));
    Make<PaintedCaption>(w.window.get(), "painted", QRect(10, 200, 200, 30), QStringLiteral("Отмена"));
    auto* table = Make<QTableWidget>(w.window.get(), "table", QRect(220, 10, 170, 80));
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("Концентрация"), QStringLiteral("+/-")});
    // The widths follow the captions, so the labels have to be set first.
    table->resizeColumnsToContents();
    (void)box;
    // The window is already visible, so its new children are still hidden. The search is recursive
    // and reaches nested widgets too.
    for (QWidget* child : w.window->findChildren<QWidget*>()) child->show();
    EXPECT_TRUE(plat::gui::LaysOutCleanly(*w.window, QSize(400, 300)));
}

// Each case gets a fresh window holding one fault. The cases capture longText by reference, which
// is sound because it lives in the same function and outlasts them.
TEST(LayoutAudit, EachFaultIsFoundWithTheControlItConcerns) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> build;
        LayoutFinding::Kind kind;
        const char* control;
    };
    const QString longText = QStringLiteral("Измерит.линейка");
    const Case cases[] = {
        {"a push button narrower than its caption",
         [&](QWidget* p) { Make<QPushButton>(p, "narrow", QRect(10, 10, 40, 30), longText); }, LayoutFinding::TextClipped,
         "narrow"},
        {"a check box whose mark leaves too little room",
         [&](QWidget* p) {
             // Two pixels more than the bare text: the caption alone would fit, but the check mark
             // and its gap take their share of the width.
             const int text = QFontMetrics(p->font()).horizontalAdvance(QStringLiteral("ID пика"));
             Make<QCheckBox>(p, "check", QRect(10, 10, text + 2, 30), QStringLiteral("ID пика"));
         },
         LayoutFinding::TextClipped, "check"},
        {"a wrapped label taller than its room",
         [&](QWidget* p) {
             // The room is 60 by 20, about one line, while the text needs several at that width.
             // Wrapping is on, so it is the height that falls short.
             auto* label = Make<QLabel>(p, "wrapped", QRect(10, 10, 60, 20), QStringLiteral("Анализируемые эл-ты луча 1"));
             label->setWordWrap(true);
         },
         LayoutFinding::TextClipped, "wrapped"},
        {"a painted caption wider than its face",
         [&](QWidget* p) { Make<PaintedCaption>(p, "painted", QRect(10, 10, 50, 25), longText); },
         LayoutFinding::TextClipped, "painted"},
        {"a button past the right edge",
         [&](QWidget* p) { Make<QPushButton>(p, "outside", QRect(380, 10, 60, 30), QStringLiteral("ОК")); },
         LayoutFinding::OutsideWindow, "outside"},
        {"a button past the bottom of the frame that holds it",
         [&](QWidget* p) {
             // The button ends at y 80 + 30 = 110, past the frame's 100 but well inside the
             // 300-pixel window. Being cut by any holder therefore counts as OutsideWindow, not
             // just crossing the window's own edge.
             auto* frame = Make<QWidget>(p, "frame", QRect(0, 0, 200, 100));
             Make<QPushButton>(frame, "cut", QRect(10, 80, 60, 30), QStringLiteral("ОК"));
         },
         LayoutFinding::OutsideWindow, "cut"},
        {"a button under a view made after it",
         [&](QWidget* p) {
             // The button takes y 250 to 279 and the view made after it reaches y 269, so the
             // upper 20 rows of the button are hidden.
             Make<QPushButton>(p, "under", QRect(10, 250, 80, 30), QStringLiteral("Данные"));
             Make<QLabel>(p, "view", QRect(0, 0, 400, 270), QStringLiteral(""));
         },
         LayoutFinding::UnderSibling, "under"},
        {"a table column narrower than its caption",
         [&](QWidget* p) {
             auto* table = Make<QTableWidget>(p, "grid", QRect(10, 10, 300, 100));
             table->setColumnCount(2);
             table->setHorizontalHeaderLabels({QStringLiteral("Элем."), QStringLiteral("Концентрация")});
             // The short first caption gets the wider column and the long second one the narrower.
             // The finding names the table, since a column has no object name.
             table->setColumnWidth(0, 60);
             table->setColumnWidth(1, 50);
         },
         LayoutFinding::TextClipped, "grid"},
        {"a list that scrolls sideways",
         [&](QWidget* p) {
             auto* list = Make<QListWidget>(p, "menu", QRect(10, 10, 60, 200));
             list->addItem(QStringLiteral("Условия анализа и ещё длиннее"));
         },
         LayoutFinding::TextClipped, "menu"},
    };
    for (const Case& c : cases) {
        Window w;
        c.build(w.window.get());
        for (QWidget* child : w.window->findChildren<QWidget*>()) child->show();
        const std::vector<LayoutFinding> findings = w.Audit();
        ASSERT_FALSE(findings.empty()) << c.what;
        // Just the first finding is compared, so a case may give further ones without failing.
        EXPECT_EQ(findings.front().kind, c.kind) << c.what << ": " << findings.front().Describe().toStdString();
        EXPECT_EQ(findings.front().objectName.toStdString(), c.control) << c.what;
    }
}

// Rows as tall as their text pass in a list with large icons; a row that shows an icon in the same
// height is cut.
TEST(LayoutAudit, OnlyRowsWithAnIconNeedRoomForIt) {
    for (const bool withIcon : {false, true}) {
        Window w;
        auto* list = Make<QListWidget>(w.window.get(), "log", QRect(10, 10, 300, 200));
        list->setIconSize(QSize(40, 40));
        // A menu of one column whose cells are as tall as a line of text.
        list->setViewMode(QListView::IconMode);
        // Icon mode by itself lays items from left to right and wraps them; this call and the next
        // turn that into a single column.
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        // A cell is one line of text plus 8 pixels high, which suits a text row but not an icon of
        // 40 pixels when the font is of ordinary size.
        list->setGridSize(QSize(280, QFontMetrics(list->font()).height() + 8));
        list->addItem(QStringLiteral("Ошибка связи с детектором"));
        if (withIcon) {
            QPixmap icon(40, 40);
            icon.fill(Qt::red);
            // The list takes ownership of the item.
            list->addItem(new QListWidgetItem(QIcon(icon), QStringLiteral("Сплавы")));
        }
        list->show();
        const std::vector<LayoutFinding> findings = w.Audit();
        if (!withIcon) {
            EXPECT_TRUE(findings.empty()) << findings.front().Describe().toStdString();
            continue;
        }
        // Exactly one finding: the text row above stays clean although the icon size is set for
        // the whole list.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings.front().text, QStringLiteral("Сплавы"));
        EXPECT_EQ(findings.front().kind, LayoutFinding::TextClipped);
    }
}

TEST(LayoutAudit, AFailureNamesTheControlItsTextAndRectangles) {
    Window w;
    // A height of zero guarantees a fault, and the message below must repeat that size as 30x0.
    Make<QPushButton>(w.window.get(), "1055", QRect(10, 10, 30, 0), QStringLiteral("Отмена"))->show();
    // The audit runs at a size other than the one the window opened with. The button is in no
    // layout, so its rectangle stays the same.
    const ::testing::AssertionResult result = plat::gui::LaysOutCleanly(*w.window, QSize(300, 200));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("\"1055\" QPushButton \"Отмена\" at (10,10 30x0)"), std::string::npos) << message;
}

TEST(LayoutAudit, TheTwoWindowSizesAreTheDesktopMinimumAndTheTouchScreen) {
    // Both sizes are pinned exactly, so a change to either constant has to be made here as well.
    EXPECT_EQ(plat::gui::kDesktopWindowSize, QSize(807, 645));
    EXPECT_EQ(plat::gui::kTouchWindowSize, QSize(800, 600));
}

TEST(FontSubstitutes, EveryNamedFaceResolvesToAnInstalledNarrowerFace) {
    plat::gui::TestApplication();
    for (const auto& [face, substitutes] : plat::gui::FontSubstituteTable()) {
        QFont named(face);
        // A size in pixels makes the two widths comparable whatever the screen's resolution.
        named.setPixelSize(16);
        // QFont::family() would return the name that was asked for; QFontInfo tells which face was
        // really matched.
        const QString resolved = QFontInfo(named).family();
        EXPECT_TRUE(substitutes.contains(resolved)) << face.toStdString() << " resolved to " << resolved.toStdString();
        QFont wide(QStringLiteral("DejaVu Sans"));
        wide.setPixelSize(16);
        const QString sample = QStringLiteral("Условия анализа");
        // Strictly narrower than DejaVu Sans for the same Cyrillic sample; equal width fails.
        EXPECT_LT(QFontMetrics(named).horizontalAdvance(sample), QFontMetrics(wide).horizontalAdvance(sample))
            << face.toStdString();
    }
}

} // namespace
