// Printing as a user meets it, over the measuring system's stand-in and the PDF printer (no test
// reaches a real printer): "Печать" on the data page read back with pdftotext, a printer that
// cannot be had, multi-print of two fixture days, the print setup page, and the data management
// page with its three tabs at both sizes, reached from the main dialog's settings menu.
#include "PageHost.h"
#include "SetupFakes.h"
#include "display/SpectrumView.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PdfTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/DataManagement.h"
#include "results/MultiPrint.h"
#include "results/PrintSetup.h"
#include "results/ResultDayList.h"
#include "results/Results.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/ModeBitmapTable.h"
#include "shell/SetupInst.h"
#include "testing/TestRun.h"
#include "testing/Touch.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>

namespace {

using plat::gui::FindControl;
// Used on both sides: StoreResult stamps its records with this mode and SetUp makes it current.
constexpr int kMode = 5;

using uitest::Pump;

using uitest::Tap;

// A stored result with two elements, two test-information fields and a spectrum.
int StoreResult(const plat::SYSTEMTIME& when, const char16_t* name) {
    auto r = standin::NewResult();
    r->SetIdentity(kMode, u"Сплавы", u"Основной", u"", 0, when);
    r->SetName(0, name);
    r->SetStatus(kResultStatusOk, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    // Zeroed, so each two-letter symbol is already terminated and the fields not set below are 0.
    ElementResultRow rows[2]{};
    rows[0].symbol[0] = u'F';
    rows[0].symbol[1] = u'e';
    rows[0].atomicNumber = 26;
    rows[0].concentration = 70.25;
    rows[0].error = 0.1;
    rows[1].symbol[0] = u'C';
    rows[1].symbol[1] = u'u';
    rows[1].atomicNumber = 29;
    rows[1].concentration = 29.75;
    rows[1].error = 0.1;
    r->SetElements(rows, 2, nullptr);
    // The print test searches the PDF for these texts and for the concentrations 70.25 and 29.75,
    // so a change here needs one there.
    r->SetInfoField(0, u"Лот 17", u"Партия");
    r->SetInfoField(1, u"Цех 3", u"Место");
    return standin::System()->StoreResult(r.Get());
}

class PrintingTest : public pagehost::PageTest {
protected:
    void SetUp() override {
        folder_ = plat::gui::pdf::UsePdfPrinter(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Start(kMode);
        pagehost::SearchEverything();
        pagehost::ForgetPrintOptions();
        CResults::ResetFirstShow();
    }
    // The page belongs to data_. A second call destroys the earlier page, so its pointer must not
    // be kept across calls.
    CResults* MakeDataPage() { return &data_.Show(context_, link_); }
    void SetOption(const char16_t* key, const char16_t* value) {
        standin::System()->SetSetting(u"PrintOption", u"User1", key, value, true);
    }
    std::u16string Option(const char16_t* key) {
        std::u16string value;
        standin::System()->GetSettingText(u"PrintOption", u"User1", key, value);
        return value;
    }
    QStringList Pdfs() const { return plat::gui::pdf::Files(folder_); }

    std::filesystem::path folder_;
    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(PrintingTest, PrintPrintsTheShownResultOnOneA4Page) {
    StoreResult(standin::At(21, 9), u"Латунь");
    SetOption(u"TitleText", u"Лаборатория №2");
    for (const char16_t* key : {u"Title", u"Result", u"TestInfo", u"Signature", u"Spectrum"}) SetOption(key, u"1");
    auto page = MakeDataPage();
    ASSERT_NE(page->ShownResult(), nullptr);
    // Taken before printing, to show at the end that the print did not move the page to another
    // result.
    const std::u16string shownName = page->DisplayName();
    auto* print = FindControl<CK73Button>(page, CResults::kPrint);
    ASSERT_TRUE(print->isVisible());
    print->click();
    // Read straight after the click with no event pumping, so the test also requires that the job
    // is finished when click() returns.
    const QStringList files = Pdfs();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(plat::gui::pdf::Info(files[0], QStringLiteral("Title")), QStringLiteral("Corvath NDT Analysis Result Print Job"));
    EXPECT_EQ(plat::gui::pdf::Info(files[0], QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_TRUE(plat::gui::pdf::Info(files[0], QStringLiteral("Page size")).contains(QStringLiteral("(A4)")));
    const QString text = plat::gui::pdf::Text(files[0]);
    for (const char* expected : {"Лаборатория №2", "Рез-т анализа", "Fe", "70.25", "Cu", "29.75", "ТестИнфо",
                                 "Режим анализатора: Сплавы", "Серийн.№ анализатора", "Партия", "Лот 17", "Место",
                                 "Цех 3", "Спектр", "Подпись:____"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_EQ(link_.statusTexts.back(), u"Печать завершена");
    EXPECT_TRUE(prompter_.Boxes().empty());
    EXPECT_EQ(page->DisplayName(), shownName) << "the page still shows its result";
    EXPECT_NE(page->PrintSpectrumView(), page->SpectrumView()) << "the print loads its spectra apart";
}

TEST_F(PrintingTest, APrinterThatCannotBeHadSaysSoOnceAndPrintsNothing) {
    StoreResult(standin::At(21, 9), u"Латунь");
    auto page = MakeDataPage();
    // The printer was set up on this folder in SetUp; with the folder gone it has nowhere to
    // write, which is how the failure is brought about.
    std::filesystem::remove_all(folder_);
    prompter_.Answer(plat::gui::IDOK);
    EXPECT_FALSE(page->PrintResultReport(nullptr));
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_EQ(prompter_.Boxes()[0].text, u"Сбой создания контекста прибора на принтер по умолч. PDF. Печать отключ.");
    // Ending a multi-result print that never started is no error.
    page->EndMultiReport();
    // Still the one box from the failed print, so EndMultiReport added none.
    EXPECT_EQ(prompter_.Boxes().size(), 1u);
}

TEST_F(PrintingTest, AllOptionsOffPrintsEverything) {
    // The zeros are really stored, which is a different case from options that are missing. With
    // all seven off there would be nothing to print, so ReadPrintOptions turns all seven on.
    for (const char16_t* key : {u"Title", u"Logo", u"Result", u"Signature", u"TestInfo", u"Spectrum", u"Image"})
        SetOption(key, u"0");
    auto page = MakeDataPage();
    const PrintOptions o = page->ReadPrintOptions();
    EXPECT_TRUE(o.title && o.logo && o.result && o.signature && o.testInfo && o.spectrum && o.image);
    // No file name was stored, so this one is the reader's own default.
    EXPECT_EQ(o.logoFilename, u"ReportLogo.bmp");
}

TEST_F(PrintingTest, MultiPrintOfTwoDaysPrintsEachResultOrPagesOfSeveral) {
    // Two results on one day and one on the next give two list rows with counts 2 and 1, which
    // also covers the plural and singular captions.
    StoreResult(standin::At(21, 9), u"Латунь");
    StoreResult(standin::At(21, 10), u"Бронза");
    StoreResult(standin::At(22, 9), u"Сталь");
    auto data = MakeDataPage();
    CDataManagement management(context_);
    management.SetDataPage(data);
    management.resize(600, 420);
    management.show();
    // Tab 1 holds the multi-print page; the day list is read once the events of this switch have
    // run.
    management.Tabs()->setCurrentIndex(1);
    Pump();
    CMultiPrint* multi = management.MultiPrint();
    auto* list = FindControl<QListWidget>(multi, CMultiPrint::kDayList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(1)->isSelected()) << "the last day is selected";
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral(" 2 Результаты"))) << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().endsWith(QStringLiteral(" 1 Результат")));
    auto* selectAll = FindControl<CK73Button>(multi, CMultiPrint::kSelectAll);
    // Only the last day was selected, so the tap has to add the first day and turn the button's
    // check on.
    Tap(selectAll);
    EXPECT_TRUE(list->item(0)->isSelected() && list->item(1)->isSelected());
    EXPECT_TRUE(selectAll->IsChecked()) << "its caption becomes \"Сбросить все\"";
    auto* print = FindControl<CK73Button>(multi, CMultiPrint::kPrint);
    ASSERT_TRUE(print->isEnabled());
    EXPECT_TRUE(FindControl<QRadioButton>(multi, CMultiPrint::kOnePerPage)->isChecked());
    link_.statusTexts.clear();
    print->click();
    EXPECT_TRUE(print->isEnabled()) << "printed: offered again for the same days";
    QStringList files = Pdfs();
    ASSERT_EQ(files.size(), 3) << "one job a result";
    for (const QString& file : files) EXPECT_EQ(plat::gui::pdf::Info(file, QStringLiteral("Pages")), QStringLiteral("1"));
    std::vector<std::u16string> days;
    // rfind with position 0 is a "starts with" test; it keeps the progress lines and drops the
    // other status texts of the print jobs.
    for (const std::u16string& s : link_.statusTexts)
        if (s.rfind(u"Дата печати", 0) == 0) days.push_back(s);
    // Progress counts days, not results: three PDFs are printed, but the texts run "1 2" and "2
    // 2", the day's number and then the total.
    EXPECT_EQ(days, (std::vector<std::u16string>{u"Дата печати 1 2", u"Дата печати 2 2"}));

    // Several a page: all three fit on one.
    for (const QString& file : files) QFile::remove(file);
    // The three earlier PDFs have been deleted, so the one file counted below can only come from
    // this second print.
    FindControl<QRadioButton>(multi, CMultiPrint::kManyPerPage)->click();
    // Ends with the same two days selected, but makes the list report a change of selection after
    // the print, as a user picking the day again would.
    list->item(0)->setSelected(false);
    list->item(0)->setSelected(true);
    ASSERT_TRUE(print->isEnabled());
    print->click();
    files = Pdfs();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(plat::gui::pdf::Info(files[0], QStringLiteral("Pages")), QStringLiteral("1"));
    const QString text = plat::gui::pdf::Text(files[0]);
    // One heading per result: three on a single page show that none was dropped when they were
    // joined.
    EXPECT_EQ(text.count(QStringLiteral("Рез-т анализа")), 3) << text.toStdString();
    EXPECT_TRUE(prompter_.Boxes().empty());
}

TEST_F(PrintingTest, MultiPrintWithoutADayOrWithoutResultsPrintsNothing) {
    // Nothing has been stored in this case, so the data page has no result and the day list below
    // stays empty.
    auto data = MakeDataPage();
    CMultiPrint multi(context_);
    multi.SetDataPage(data);
    multi.RefreshDayList();
    EXPECT_EQ(FindControl<QListWidget>(&multi, CMultiPrint::kDayList)->count(), 0);
    // Called directly rather than through the button, so the method's own handling of an empty
    // selection is what is tested.
    multi.PrintSelectedDays();
    EXPECT_EQ(link_.statusTexts.back(), u"Результаты не выбраны");
    FindControl<QRadioButton>(&multi, CMultiPrint::kManyPerPage)->setChecked(true);
    // Flushing in several-a-page mode with nothing collected must neither write a file nor raise a
    // box.
    multi.FlushMultiReport();
    EXPECT_TRUE(Pdfs().isEmpty());
    EXPECT_TRUE(prompter_.Boxes().empty()) << "no page error for a job that never started";
}

TEST_F(PrintingTest, PrintSetupStartsWithEverythingAndStoresEachChangeAtOnce) {
    CPrintSetup setup(context_);
    setup.resize(600, 400);
    setup.show();
    setup.LoadPrintOptions();
    // Pairs each check button with the key it is stored under; the loops below go through this one
    // table.
    const std::pair<int, const char16_t*> options[] = {
        {CPrintSetup::kTitle, u"Title"}, {CPrintSetup::kLogo, u"Logo"}, {CPrintSetup::kResult, u"Result"},
        {CPrintSetup::kSignature, u"Signature"}, {CPrintSetup::kTestInfo, u"TestInfo"},
        {CPrintSetup::kSpectrum, u"Spectrum"}, {CPrintSetup::kImage, u"Image"}};
    for (const auto& [id, key] : options) {
        EXPECT_EQ(Option(key), u"1") << "a first start writes every option on";
        EXPECT_TRUE(FindControl<CK73Button>(&setup, id)->IsChecked());
    }
    EXPECT_TRUE(FindControl<QGroupBox>(&setup, CPrintSetup::kTitleGroup)->isVisible());
    EXPECT_EQ(FindControl<QLineEdit>(&setup, CPrintSetup::kLogoFileName)->text(), QStringLiteral("ReportLogo.bmp"));
    EXPECT_FALSE(FindControl<QLineEdit>(&setup, CPrintSetup::kLogoFolder)->text().isEmpty());

    // Replaces the file dialog for the whole process, so it is set back to null right after the
    // click. The path need not exist, as only its text is stored.
    SetFileChooser([](QWidget*, const FileChoice& choice) -> std::optional<std::u16string> {
        EXPECT_EQ(choice.defaultExtension, u"bmp");
        return u"/srv/logos/firm.bmp";
    });
    FindControl<CK73Button>(&setup, CPrintSetup::kBrowse)->click();
    SetFileChooser(nullptr);
    // The chosen path is split after its last slash: "/srv/logos/firm.bmp" gives "firm.bmp" and
    // "/srv/logos/", and the folder keeps its slash.
    EXPECT_EQ(Option(u"Logo_Filename"), u"firm.bmp");
    EXPECT_EQ(Option(u"Logo_FilePath"), u"/srv/logos/");
    // The logo was on from the first start, so one tap turns it off; the 0 is stored without any
    // save step and the logo group disappears.
    Tap(FindControl<CK73Button>(&setup, CPrintSetup::kLogo));
    EXPECT_EQ(Option(u"Logo"), u"0");
    EXPECT_FALSE(FindControl<QGroupBox>(&setup, CPrintSetup::kLogoGroup)->isVisible());
    EXPECT_EQ(Option(u"Logo_Filename"), u"firm.bmp") << "a hidden logo keeps its file";
    auto* title = FindControl<QLineEdit>(&setup, CPrintSetup::kTitleEdit);
    title->setFocus();
    // Sends real key presses, one per letter, because QLineEdit does not emit textEdited for
    // setText. The stored title is then read while the field still has focus, so storing must not
    // wait for the editing to finish.
    for (QChar c : QStringLiteral("Отчёт")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(title, &press);
    }
    EXPECT_EQ(Option(u"TitleText"), u"Отчёт") << "each keystroke is stored";

    // The logo is already off from above, and a tap toggles, so tapping it without this check
    // would turn it on again.
    for (const auto& [id, key] : options)
        if (FindControl<CK73Button>(&setup, id)->IsChecked()) Tap(FindControl<CK73Button>(&setup, id));
    // The zeros stay stored while the page is open; it is the next LoadPrintOptions that finds all
    // of them off and writes ones back.
    for (const auto& [id, key] : options) EXPECT_EQ(Option(key), u"0");
    setup.LoadPrintOptions();
    for (const auto& [id, key] : options) EXPECT_EQ(Option(key), u"1") << "all off turns all on";
}

TEST_F(PrintingTest, TheDataManagementPageIsPage22OfTheSettingsAndLaysOutItsThreeTabs) {
    StoreResult(standin::At(21, 9), u"Латунь");
    // The creator here and the data page maker below are installed before the main dialog is
    // built, so it can reach both pages as it runs.
    CSetupInst::SetPageCreator(CDataManagement::kPageIndex, CreateSetupPage<CDataManagement>);
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    // The login level is global, so it is reset to make this case log in for itself whatever ran
    // before it.
    ResetLogin();
    // A real main dialog is built here, so the fixture's recording link is taken out of the
    // context.
    context_.mainDialog = nullptr;
    // Reads the global at each call, so the level is the current one after the login further down.
    context_.loginLevel = [] { return g_LoginLevel; };
    CMainDlg dialog(context_, false);
    dialog.resize(plat::gui::kDesktopWindowSize);
    dialog.show();
    Pump();
    uitest::LogIn(dialog);
    // A failed ASSERT inside LogIn returns only from that helper; without this line the test would
    // go on with a dialog that is not logged in.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(dialog.IsLoggedIn());
    FindControl<QAbstractButton>(&dialog, CMainDlg::kSettingsButton)->click();
    Pump();
    auto* settings = dynamic_cast<CSetupInst*>(dialog.PageAt(CMainDlg::kSettingsPage));
    ASSERT_NE(settings, nullptr);
    QListWidget* menu = settings->MenuList();
    for (int row = 0; row < menu->count(); ++row)
        if (menu->item(row)->text() == QStringLiteral("Управ. данными")) {
            // Selecting a row from code does not emit itemClicked, so the click is emitted by hand
            // as well. The row is found by its caption, not by a fixed position.
            menu->setCurrentRow(row);
            emit menu->itemClicked(menu->item(row));
        }
    Pump();
    auto* management = dynamic_cast<CDataManagement*>(settings->Page(CDataManagement::kPageIndex));
    ASSERT_NE(management, nullptr);
    ASSERT_TRUE(management->isVisible());
    const QStringList titles = {QStringLiteral("Экспорт рез-тов"), QStringLiteral("МультиПечать"),
                                QStringLiteral("Настройки печати")};
    for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(management->Tabs()->tabText(tab), titles[tab]);
    // The main dialog handed the data page over: a print from here reaches the PDF printer.
    management->Tabs()->setCurrentIndex(1);
    Pump();
    // No day is picked first: the list comes with its last day selected, and the single stored
    // result makes exactly one PDF.
    FindControl<CK73Button>(management->MultiPrint(), CMultiPrint::kPrint)->click();
    EXPECT_EQ(Pdfs().size(), 1);

    const char* names[] = {"data-management-export", "data-management-multiprint", "data-management-printsetup"};
    for (int tab = 0; tab < 3; ++tab) {
        for (const pagelayout::Size& size : pagelayout::kSizes) {
            dialog.resize(size.window);
            // The touch setting is static and shared by all forms, so it is set for each size
            // before the tab is selected and the layout checked.
            CBaseForm::SetTouchPlatform(size.touch);
            management->Tabs()->setCurrentIndex(tab);
            Pump();
            // An EXPECT, so a tab that does not fit still gets its screenshot and the remaining
            // tabs and sizes are still tried.
            EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, size.window)) << names[tab] << " " << size.name;
            pagelayout::SaveScreenshot(dialog, QString::fromUtf8(names[tab]) + QLatin1Char('-') + QLatin1String(size.name));
        }
        // Back to the desktop setting after each tab, which also keeps touch mode from leaking
        // into later tests.
        CBaseForm::SetTouchPlatform(false);
    }
}
