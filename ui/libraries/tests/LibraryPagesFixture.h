// The library pages' tests: the real main dialog over the measuring system's stand-in, with an
// alloy mode, a fingerprint mode (value 14) whose fingerprint library is "Отпечатки", and the
// pages of the hub registered in the settings container.
#pragma once
#include "pages/ServiceContext.h"
#include "PageLayout.h"
#include "testing/StandIn.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/ModeFile.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
#include <string>

namespace libpages {

inline constexpr int kFingerprintMode = 40;
inline constexpr const char16_t* kFingerprintLibrary = u"Отпечатки";

// Mode 40 and its library name are written here as text and repeated by kFingerprintMode and
// kFingerprintLibrary, so a change has to be made in both places.
inline const std::string kModes = uitest::modes::File(5, {
    {5, "Сплавы", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n", "Index 27=1.55\nIndex 28=2.7\n"},
    {40, "Отпечатки", "ModeValue 7=1\nModeValue 14=1\nBeam 1=40|10|10|1|Cu\n", "Value FingerprintLibrary=Отпечатки\n"}});

class LibraryPagesTest : public ::testing::Test {
protected:
    // The pages under test: (page number, creator).
    using Pages = std::vector<std::pair<int, CSetupInst::PageCreator>>;
    static void SetUpPages(const Pages& pages) {
        // Qt needs its application object before a widget is created, and this runs ahead of the
        // first SetUp.
        plat::gui::TestApplication();
        for (const auto& [page, creator] : pages) CSetupInst::SetPageCreator(page, creator);
        Registered() = pages;
    }
    static void TearDownPages() {
        for (const auto& page : Registered()) CSetupInst::SetPageCreator(page.first, nullptr);
    }
    // One list for the process, replaced whole by each SetUpPages, so a suite has to withdraw its
    // pages before the next one registers its own.
    static Pages& Registered() {
        static Pages pages;
        return pages;
    }
    void SetUp() override {
        // A test may set up again within itself (a page reopened): one fresh stand-in a test.
        uitest::FreshStandInForThisCase(kModes);
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // Set before the dialog is built, so a box raised during its creation goes to the script.
        // The former prompter is kept for TearDown to put back.
        old_ = plat::gui::SetPrompter(prompter_);
        // Every service of the process, as the UI component fills it.
        context_ = ServiceContext();
        context_.modeManager = GetModeManager(true);
        context_.strings = &plat::gui::StringTable::Instance();
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelEngineModuleId, &object)));
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        context_.engineModule = engineModule_.Get();
        SelectMode(kModeAlloy);
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The dialog goes while the scripted prompter is still in place, so a question raised on
        // closing does not wait for a person.
        dialog_.reset();
        plat::gui::SetPrompter(old_);
    }
    void SelectMode(int id) { ASSERT_TRUE(SUCCEEDED(context_.modeManager->SetCurrentMode(id, -1))); }
    QelPtr<QelMode> Mode() const { return context_.CurrentMode(); }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    // The settings container is shown first, because a page inside a hidden container does not
    // count as visible and Shown would miss it. The result is null when the page at this index is
    // not a `Page`.
    template <typename Page> Page* Open(int index) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(index, true);
        QCoreApplication::processEvents();
        return dynamic_cast<Page*>(Settings()->Page(index));
    }
    // The page the container shows now; -1 when none.
    int Shown() const {
        // Tries numbers 0 to 63 and returns the lowest whose page exists and is visible.
        for (int page = 0; page < 64; ++page)
            if (CSetupBaseFormView* p = Settings()->Page(page); p && p->isVisible()) return page;
        return -1;
    }
    static void Click(QWidget* page, int id) {
        auto* button = plat::gui::FindControl<QAbstractButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        // click() does nothing on a disabled button, so a test sees no effect unless the page has
        // enabled it.
        button->click();
        QCoreApplication::processEvents();
    }
    // A press and release inside a control, as a finger gives them (touch buttons toggle on the
    // release).
    static void Tap(QWidget* page, int id) {
        QWidget* target = plat::gui::FindControl<QWidget>(page, id);
        ASSERT_NE(target, nullptr) << id;
        // Both events go to the centre: a control of 80 by 30 gets them at (40, 15).
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // On release the set of held buttons is already empty, while the button that caused
            // the event is still the left one.
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
        QCoreApplication::processEvents();
    }
    static QString Text(QWidget* page, int id) {
        if (auto* edit = plat::gui::FindControl<QLineEdit>(page, id)) return edit->text();
        if (auto* label = plat::gui::FindControl<QLabel>(page, id)) return label->text();
        if (auto* button = plat::gui::FindControl<QAbstractButton>(page, id)) return button->text();
        return QStringLiteral("<none>");
    }
    static void Type(QWidget* page, int id, const QString& text) {
        auto* edit = plat::gui::FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
    }
    static bool Checked(QWidget* page, int id) {
        auto* button = plat::gui::FindControl<CK73Button>(page, id);
        return button && button->IsChecked();
    }
    static bool Visible(QWidget* page, int id) {
        auto* w = plat::gui::FindControl<QWidget>(page, id);
        // isVisibleTo leaves the state of the page itself out, so the answer holds even while the
        // page is hidden. A control that is not found counts as not visible.
        return w && w->isVisibleTo(page);
    }
    static bool Enabled(QWidget* page, int id) {
        auto* w = plat::gui::FindControl<QWidget>(page, id);
        return w && w->isEnabled();
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::u16string LastBox() const {
        const auto boxes = prompter_->Boxes();
        return boxes.empty() ? std::u16string() : boxes.back().text;
    }

    // Declared ahead of the context and the dialog, so it is destroyed after them and outlives the
    // pages that were given its pointer.
    QelPtr<QelEngineModule> engineModule_;
    PageContext context_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};

} // namespace libpages
