// The calibration pages' tests run in the real main dialog over the measuring system's stand-in:
// logged in as the built-in administrator, in the empirical calibration mode, with the models
// tab, the name page and the standard selection page as the module registers them.
#pragma once
#include "calc/CalibrationProcedureLibrary.h"
#include "../../pages/tests/StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "calc/CalculationModule.h"
#include "calc/EmpiricalModelValues.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalSettings.h"
#include "interfaces/QuelvaDBInterface.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupPage.h"
#include "platform/Files.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "results/DirFileInputDlg.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "testing/ModeFile.h"
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <filesystem>
#include <string>

namespace calibration {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using S = CEmpiricalSettings;
using D = CDirFileInputDlg;

// The mode table that SetUp hands to UseStandInFolders. S::kEmpiricalMode has to be one of the
// numbers listed here, because SetUp makes it the current mode.
inline const std::string kModes = uitest::modes::File(5, {
    {5, "Сплавы", "Beam 1=40|10|10|1|Cu\n"},
    {26, "Эмпирическая", "Beam 1=40|10|30|1|Cu\n", {}, -1, "Эмпирическая"}});

inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The models of the procedure library file, as stored.
inline std::vector<std::u16string> StoredModels(const fs::path& file) {
    CCalibrationProcedureLibrary library;
    // A library object of its own is loaded from the file, so the names are those on disk and not
    // those a running module holds in memory. A failed load fails the test but does not stop it,
    // and whatever was read is still returned.
    library.m_filePath = plat::ToU16(file);
    EXPECT_TRUE(library.Load());
    std::vector<std::u16string> names;
    for (int i = 0; i < library.GetNumberOfFactorSetProcedures(); ++i)
        names.push_back(library.GetFactorSetProcedure(i)->GetName());
    return names;
}
// The inverse of Q, for comparing a widget's text with the program's UTF-16 names.
inline std::u16string U(const QString& text) { return text.toStdU16String(); }

// Nearly all helpers are static and reach the program through Dialog() or the engine, so they are
// of use only between SetUp and TearDown.
class CalibrationTest : public running::ProgramTest {
protected:
    CalibrationTest() : ProgramTest(plat::gui::IDOK) {}
    // The application object comes first, as Qt widgets cannot exist without it. A derived fixture
    // with a SetUpTestSuite of its own hides this one and has to call it.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        CTestCondition2::SetOptionCreator(CTestCondition2::Empirical, CreateSetupPage<CEmpiricalSettings>);
        CSetupInst::SetPageCreator(D::kPageIndex, CreateSetupPage<CDirFileInputDlg>);
        CSetupInst::SetPageCreator(CCalStdSelectionDlg::kPageIndex, CreateSetupPage<CCalStdSelectionDlg>);
    }
    // The creators are registered per class and not per dialog, so they are taken back here to
    // keep them from other suites in the same process.
    static void TearDownTestSuite() {
        CTestCondition2::SetOptionCreator(CTestCondition2::Empirical, nullptr);
        CSetupInst::SetPageCreator(D::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(CCalStdSelectionDlg::kPageIndex, nullptr);
    }
    // The order matters: Settings() is derived from Root(), so the folders are set first, and old
    // files go before the program starts and could read them.
    void SetUp() override {
        Root() = UseStandInFolders("calibration", kModes);
        ProgramTest::SetUp();
        // Each test starts from a settings folder without calibration files.
        for (const auto& entry : fs::directory_iterator(Settings()))
            if (entry.path().filename().string().rfind("EmpCal", 0) == 0 || entry.path().filename() == "CalStdlib")
                fs::remove_all(entry.path());
        // The loop above matches "EmpCal" only at the start of a name: "EmpCalShotLib1.dat" is
        // removed, a name with "EmpCal" further in stays.
        StartProgram();
        LogIn("admi", "5968");
        Settle();
        GetModeManager(true)->SetCurrentMode(S::kEmpiricalMode, -1);
        Settle();
    }
    // Factors and model values are removed before the base class ends the program, while they can
    // still be reached. A test that stores under another model name needs that name added here;
    // "Fe" and "fe" are listed separately because case may distinguish models.
    void TearDown() override {
        for (const char16_t* model : {u"Fe", u"Cu", u"Mn", u"fe"}) {
            if (auto db = Database()) db->DeleteEmpiricalFactors(model);
            EmpiricalModelValues::Remove(Mode().Get(), model);
        }
        ProgramTest::TearDown();
    }

    // Returned by reference so that SetUp can assign it. Until then it is empty and Settings() is
    // just the relative path "settings".
    static fs::path& Root() {
        static fs::path root;
        return root;
    }
    static fs::path Settings() { return Root() / "settings"; }
    // Null when the settings page is not a CSetupInst. Conditions() passes that null on, while
    // Page() and NamePage() expect the container to be there.
    static CSetupInst* Container() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    static CTestCondition2* Conditions() { return Container() ? Container()->TestConditions() : nullptr; }
    static S* Page() { return dynamic_cast<S*>(Conditions()->OptionPage(CTestCondition2::Empirical)); }
    static D* NamePage() { return dynamic_cast<D*>(Container()->Page(D::kPageIndex)); }

    // The test conditions opened from the analysis page, and the "Калибровка" tab tapped.
    static void ShowTab() {
        if (!Conditions() || !Conditions()->isVisible()) {
            Dialog().OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
            Settle();
        }
        QTabBar* tabs = Conditions()->Tabs();
        // The tab is looked up by its text from the string table, not by position; -1 means no
        // match.
        int tab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == Q(plat::gui::LoadStringById(647))) tab = i;
        ASSERT_GE(tab, 0) << "no calibration tab in mode 26";
        // A tap on the tab that is already current changes nothing, so another tab is made current
        // first and the tap is a real switch.
        if (tabs->currentIndex() == tab) tabs->setCurrentIndex(0);
        plat::gui::TapAt(tabs, tabs->tabRect(tab).center());
        Settle();
        ASSERT_TRUE(Page()->isVisible());
    }
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    static void Tap(QWidget* page, int id) {
        auto* w = FindControl<QWidget>(page, id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << id;
        plat::gui::Tap(w);
        Settle();
    }
    // The name typed on page 42 and saved; the tab shown again unless the name was refused.
    static void EnterName(const std::u16string& name) {
        ASSERT_TRUE(NamePage()->isVisible());
        auto* edit = FindControl<QLineEdit>(NamePage(), D::kNameEdit);
        edit->setText(Q(name));
        Tap(NamePage(), D::kSaveButton);
        if (!NamePage()->isVisible()) ShowTab();
    }
    // The calibration tab must already be shown, since Tap refuses a hidden control.
    static void NewModel(const std::u16string& name) {
        Tap(Page(), S::kNew);
        EnterName(name);
    }
    static QListWidget* List() { return FindControl<QListWidget>(Page(), S::kModelList); }
    static std::vector<std::u16string> Models() {
        std::vector<std::u16string> names;
        for (int i = 0; i < List()->count(); ++i) names.push_back(U(List()->item(i)->text()));
        return names;
    }
    // Reads the selection and not the current row, which can differ in Qt; -1 means nothing is
    // selected.
    static int Selected() {
        const auto items = List()->selectedItems();
        return items.isEmpty() ? -1 : List()->row(items.front());
    }
    // A negative row leaves the list with neither a selection nor a current item.
    static void Select(int row) {
        List()->clearSelection();
        List()->setCurrentRow(row);
        if (row < 0) List()->setCurrentItem(nullptr);
    }
    static std::u16string Active() { return U(FindControl<QLineEdit>(Page(), S::kActiveModel)->text()); }

    static QelPtr<QelEngineModule> EngineModule() {
        QelObject* module = nullptr;
        QelCreateObjectClient(kQelEngineModuleId, &module, nullptr);
        // Adopt takes over the reference that the create call handed out, so none is added here.
        return QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(module));
    }
    static QelPtr<CQuelvaDBInterface> Database() {
        QelPtr<CQuelvaDBInterface> db;
        if (auto module = EngineModule()) module->GetDatabase(db.Out());
        return db;
    }
    // The pointer is borrowed: the local module reference ends on return, so use it only while the
    // program runs.
    static CCalculationModule* Calculation() {
        auto module = EngineModule();
        QelEngine* engine = module ? module->GetEngineInterface() : nullptr;
        return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    }
    // Asks for the mode by number, so the result does not depend on which mode is current.
    static QelPtr<QelMode> Mode() {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetMode(mode.Out(), S::kEmpiricalMode);
        return mode;
    }
    // An empty result can also mean that there was no database.
    static std::vector<EmpiricalFactorRow> Factors(const std::u16string& model) {
        std::vector<EmpiricalFactorRow> rows;
        if (auto db = Database()) db->GetEmpiricalFactors(model, rows);
        return rows;
    }
    // The curve is "Fe" whatever the model: StoreFactor(u"Cu", 2.0) stores one row for model Cu
    // with curve Fe and coefficients 0.5 and 2.0.
    static void StoreFactor(const std::u16string& model, double slope) {
        EmpiricalFactorRow row;
        row.curve = u"Fe";
        row.coefficients = {0.5, slope};
        row.unit = u"%";
        ASSERT_TRUE(SUCCEEDED(Database()->ReplaceEmpiricalFactors(model, {row})));
    }
    // A model value as stored ("<none>" when missing).
    static std::u16string ModelValue(const std::u16string& key) {
        plat::Variant v;
        if (FAILED(Mode()->GetValue(key.c_str(), &v))) return u"<none>";
        return std::u16string(plat::BstrView(v.bstrVal));
    }
    // Not static, unlike the helpers above, because the prompter belongs to the running test
    // object.
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }
};

} // namespace calibration
