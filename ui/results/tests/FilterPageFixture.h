// The search filter and trend pages' tests: the pages over the stand-in, in the current mode of
// the real mode manager, with a settings container that records where a page goes.
#pragma once
#include "PageLayout.h"
#include "SetupFakes.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/PageContext.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <vector>

namespace filterpages {

// Stands where the settings container would, but only notes each request in `shown`, in call
// order. ShowPage(7) appends 7 and NavigateBack appends -1, so a test can tell going back from
// opening a page. Page() gives null, so a page looking for a neighbour here finds none.
class RecordingContainer final : public SetupContainer {
public:
    void ShowPage(int page, bool) override { shown.push_back(page); }
    void NavigateBack() override { shown.push_back(-1); }
    CSetupBaseFormView* Page(int) const override { return nullptr; }
    std::vector<int> shown;
};

using uitest::Pump;

class FilterPageTest : public ::testing::Test {
protected:
    static constexpr int kMode = 5;
    void SetUp() override {
        standin::Load();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        GetModeManager(true)->SetCurrentMode(kMode, 0);
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = &prompter_;
        context_.mainDialog = &link_;
    }
    static QelPtr<QelMode> Mode() {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        return mode;
    }
    static std::u16string Setting(const char16_t* section, const char16_t* key) {
        return Mode()->GetSettingText(u"user", section, key, u"<none>");
    }
    // The container must be set before EnterPage, so that a page which navigates on entry is
    // recorded. A failed ASSERT here only leaves Attach, and the test body goes on unless it
    // checks for a fatal failure.
    template <typename Page> void Attach(Page& page) {
        page.m_pContainer = &container_;
        page.resize(772, 460);
        page.show();
        ASSERT_TRUE(page.EnterPage());
        Pump();
    }
    static void Click(QWidget* page, int id) {
        auto* button = plat::gui::FindControl<QAbstractButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        // Checked first because QAbstractButton::click() still fires on a hidden button and
        // silently does nothing on a disabled one; neither is what a user could do.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        button->click();
        Pump();
    }
    // A press and release on a touch button, which toggles its check as a finger does.
    static void Tap(QWidget* page, int id) {
        auto* button = plat::gui::FindControl<QWidget>(page, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        const QPoint at(button->width() / 2, button->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The button that caused the event is the left one both times, but the set of buttons
            // still held is empty on release, as Qt reports a real one.
            QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
        Pump();
    }
    // Dereferences the control without a check, so the id must exist on the page.
    static bool Enabled(QWidget* page, int id) { return plat::gui::FindControl<QWidget>(page, id)->isEnabled(); }
    static void Type(QWidget* page, int id, const QString& text) {
        auto* edit = plat::gui::FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
        Pump();
    }
    // A user's choice of an entry of a combo box by its text.
    static void Choose(QWidget* page, int id, const QString& text) {
        auto* combo = plat::gui::FindControl<QComboBox>(page, id);
        ASSERT_NE(combo, nullptr) << id;
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand. It fires even when the entry was already current.
        emit combo->activated(index);
        Pump();
    }

    // Holds the addresses of the prompter and link declared below, so a page using it must not
    // outlive the fixture.
    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    RecordingContainer container_;
    RecordingSetupDialog link_;
};

} // namespace filterpages
