// The display settings, compound display and element selector pages over the stand-in: modes
// with the display values of the tests' choosing, a main-dialog link that records what is posted
// to it and where Back went, and a settings container that records the pages asked for.
#pragma once
#include "OptionFixture.h"
#include "../../shell/tests/PageLayout.h"
#include "../../shell/tests/SetupFakes.h"
#include "pages/MainDialogLink.h"
#include "pages/SetupContainer.h"
#include "pages/TextPrompt.h"
#include "common/Elements.h"
#include "options/CompoundSetupView.h"
#include "options/CustomDisplayDlg.h"
#include "options/ElementSelectorDlg.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "platform/gui/Messages.h"
#include "shell/GenericTextDlg.h"
#include "shell/KeyBoardEdit.h"
#include <QListWidget>
#include <algorithm>
#include <deque>

namespace options {

// Alloys (grade comparison, LOD free, its elements Fe then Ni with the ";" after Fe only), soils
// (compound display, LOD off, an element text that starts with ";"), mining (LOD on) and the
// three RoHS modes.
inline constexpr const char* kDisplayModes = R"([Modes]
Current=5

[Mode 5]
Title=Сплавы
Unit=0
Active=1
ModeValue 7=2
ModeValue 21=1
ModeValue 36=3
ModeValue 38=2
ModeString 12=Fe;Ni
Beam 1=40|10|10|1|Cu
Beam 2=15|30|10|1|Al

[Method 5 1]
Name=Сплавы стандарт
Section AlMode|setting=1

[Mode 7]
Title=Почвы
Unit=1
Active=1
ModeValue 7=2
ModeValue 33=1
ModeValue 36=2
ModeValue 38=0
ModeString 12=;Pb;Zn;
Beam 1=50|20|30|1|Mo
Beam 2=15|40|30|1|Al

[Method 7 1]
Name=Почвы стандарт
Value ShowLOD=1

[Mode 19]
Title=Геология
Unit=1
Active=1
ModeValue 7=1
ModeValue 38=1
ModeString 12=C;Cl;Br;Cl+Br;Fe;
Beam 1=50|20|30|1|Mo

[Method 19 1]
Name=Геология стандарт

[Mode 22]
Title=RoHS
Unit=1
Active=1
ModeValue 7=1
ModeString 12=Pb;Hg;Cl;Br;Cd;Cr;Sn;
Beam 1=50|20|30|1|Mo

[Method 22 1]
Name=RoHS стандарт

[Mode 24]
Title=RoHS пластмассы
Unit=1
Active=1
ModeValue 7=1
ModeString 12=Pb;Cd;Sn;
Beam 1=50|20|30|1|Mo

[Method 24 1]
Name=RoHS пластмассы стандарт

[Mode 29]
Title=RoHS электроника
Unit=1
Active=1
ModeValue 7=1
ModeString 12=Hg;Br;Zn;
Beam 1=50|20|30|1|Mo

[Method 29 1]
Name=RoHS электроника стандарт
)";

// Records messages posted to the main dialog's window.
class RecordingWindow final : public QWidget, public plat::gui::MessageTarget {
public:
    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM, plat::gui::LPARAM) override {
        messages.push_back(message);
        return 0;
    }
    std::vector<unsigned> messages;
};

// The shell tests' recording main dialog, with a window that records what is posted to it.
class RecordingMainDialog final : public RecordingSetupDialog {
public:
    QWidget* Window() override { return &window; }
    int DataButtons() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "Data")); }

    RecordingWindow window;
};

class RecordingContainer final : public SetupContainer {
public:
    void ShowPage(int page, bool show) override {
        if (show) shown.push_back(page);
    }
    void NavigateBack() override { ++backs; }
    CSetupBaseFormView* Page(int) const override { return nullptr; }
    std::vector<int> shown;
    int backs = 0;
};

class DisplayPageTest : public OptionTest {
protected:
    std::string Modes() const override { return kDisplayModes; }
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        main_ = std::make_unique<RecordingMainDialog>();
        context_.mainDialog = main_.get();
        InstallGenericTextPrompter();
        // The text prompts answer from the test's script; none left is Cancel.
        CGenericTextDlg::SetRunner([this](CGenericTextDlg& dialog) {
            if (texts_.empty()) return static_cast<int>(QDialog::Rejected);
            dialog.Edit()->setText(QString::fromStdU16String(texts_.front()));
            texts_.pop_front();
            dialog.OnOK();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void TearDown() override {
        dialog_.reset();
        CGenericTextDlg::SetRunner(nullptr);
        SetTextPrompter(nullptr);
        for (int page : {CCustomDisplayDlg::kPageIndex, CCompoundSetupView::kPageIndex, CElementSelectorDlg::kPageIndex})
            CSetupInst::SetPageCreator(page, nullptr);
    }
    // The real main dialog with the module's pages in its settings container, as the module
    // entry registers them; its page boxes go through the test's prompter.
    CMainDlg& Dialog() {
        if (!dialog_) {
            CSetupInst::SetPageCreator(CCustomDisplayDlg::kPageIndex, CreateSetupPage<CCustomDisplayDlg>);
            CSetupInst::SetPageCreator(CCompoundSetupView::kPageIndex, CreateSetupPage<CCompoundSetupView>);
            CSetupInst::SetPageCreator(CElementSelectorDlg::kPageIndex, CreateSetupPage<CElementSelectorDlg>);
            PageContext context = context_;
            context.mainDialog = nullptr;
            dialog_ = std::make_unique<CMainDlg>(context, false);
            dialog_->resize(plat::gui::kDesktopWindowSize);
            dialog_->show();
            QCoreApplication::processEvents();
        }
        return *dialog_;
    }
    CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    template <typename Page> Page* OpenInSettings() {
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        Settings()->OpenPage(Page::kPageIndex, 0, 0, nullptr);
        QCoreApplication::processEvents();
        return dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
    }
    // The page in the settings container of the main dialog at both window sizes, audited.
    template <typename Page> void ExpectFitsInSettings(const QString& name, const std::function<void(Page&)>& prepare) {
        Page* page = OpenInSettings<Page>();
        ASSERT_NE(page, nullptr);
        pagelayout::ExpectPageFitsEverySize(*Settings(), name, [&] {
            Settings()->OpenPage(Page::kPageIndex, 0, 0, nullptr);
            QCoreApplication::processEvents();
            prepare(*page);
            QCoreApplication::processEvents();
        });
    }
    // Lays a page out as the settings container shows it: the page area of the main dialog.
    template <typename Page> std::unique_ptr<Page> MakePage() {
        auto page = std::make_unique<Page>(context_, host_.get());
        page->m_pContainer = &container_;
        host_->resize(plat::gui::kDesktopWindowSize);
        page->setGeometry(pagelayout::PageAreaIn(plat::gui::kDesktopWindowSize, false));
        host_->show();
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    static QStringList Items(QWidget* page, int id) {
        QStringList items;
        auto* list = Control<QListWidget>(page, id);
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    static void Select(QWidget* page, int id, const QStringList& texts) {
        auto* list = Control<QListWidget>(page, id);
        list->clearSelection();
        for (const QString& text : texts)
            for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly)) item->setSelected(true);
        QCoreApplication::processEvents();
    }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::u16string S(int id) const { return context_.String(id); }
    QelPtr<QelMode> Current() { return context_.CurrentMode(); }
    std::u16string Setting(const char16_t* key) {
        std::u16string text;
        if (!system_->GetSettingText(u"General", u"User1", key, text)) return u"(none)";
        return text;
    }

    std::unique_ptr<CMainDlg> dialog_;
    std::unique_ptr<RecordingMainDialog> main_;
    RecordingContainer container_;
    std::deque<std::u16string> texts_;
};

} // namespace options
