// The record editor page over the measuring system's stand-in: a grade and a standard loaded,
// edited and saved back with hand-checked numbers, refusals that write nothing, a write that
// fails into a read-only folder, copy, paste and delete, and its layout at both window sizes.
#include "pages/ServiceContext.h"
#include "PageLayout.h"
#include "SimulatedTestRun.h"
#include "StandInFolders.h"
#include "common/DataFile.h"
#include "common/Elements.h"
#include "common/GradeRecordBuilder.h"
#include "libraries/GridEditDlg.h"
#include "libraries/GridEditDlgDlg.h"
#include "pages/GridCtrl.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "shell/Keyboard.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "framework/QelFactory.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "testing/ModeFile.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;

// The alloy mode with five beams of 10, 20, 30, 40 and 50 s.
const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "ModeValue 7=5\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|20|1|Al\nBeam 3=8|50|30|1|None\nBeam 4=8|50|40|1|None\nBeam 5=8|50|50|1|None\n"}});

constexpr int kCr = 24, kFe = 26, kNi = 28, kMo = 42;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs work while writes into the folder fail: the folder read-only (not for root, who writes
// there anyway), or a full disk (the file-size limit stands in for it, root included). False
// when that way cannot be made here.
bool WithWritesFailing(bool readOnlyFolder, const fs::path& folder, const std::function<void()>& work) {
    if (readOnlyFolder && ::geteuid() == 0) return false;
    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    if (readOnlyFolder) {
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    } else {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = oldLimit;
        small.rlim_cur = 256;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    work();
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    return true;
}

class RecordEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("libraries", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>);
    }
    static void TearDownTestSuite() { CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, nullptr); }
    void SetUp() override {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        old_ = plat::gui::SetPrompter(prompter_);
        // Every service of the process, as the UI component fills it.
        context_ = ServiceContext();
        context_.modeManager = GetModeManager(true);
        context_.strings = &plat::gui::StringTable::Instance();
        SetFlag(u"BeamRangeGrading", 1);
        SetFlag(u"EmbeddedPlatform", 0);
        folder_ = fs::path(std::getenv("QUELVA_SETTINGS")) / "lib" / "Тест";
        fs::create_directories(folder_);
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        dialog_.reset();
        plat::gui::SetPrompter(old_);
        CKeyboard::SetRunner(nullptr);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }
    void SetFlag(const char16_t* key, int value) { context_.system->SetSettingInt(u"system", u"SystemControl", key, value); }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    CGridEditDlg* OpenEditor() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->OpenPage(CGridEditDlg::kPageIndex, 0, 0, nullptr);
        QCoreApplication::processEvents();
        return dynamic_cast<CGridEditDlg*>(Settings()->Page(CGridEditDlg::kPageIndex));
    }
    // A grade record: Cr 16-18, Ni 10-14, Fe 65-75, beam 1 1500 to 3000 ms, threshold 0.75.
    std::u16string WriteGrade(const char* name, bool withTimes = true) {
        const fs::path file = folder_ / (std::string(name) + ".grd");
        CDataFile record(CDataFile::kGrade, 1, plat::FromUtf8(file.string()));
        record.ResizeElementSlots();
        record.SetFirstValue(kCr, 16.0f);
        record.SetSecondValue(kCr, 18.0f);
        record.SetFirstValue(kNi, 10.0f);
        record.SetSecondValue(kNi, 14.0f);
        record.SetFirstValue(kFe, 65.0f);
        record.SetSecondValue(kFe, 75.0f);
        record.SetOptionBits(1);
        if (withTimes) {
            record.SetTestTimes(1, 1500, 3000);
            record.SetGradeReal(0.75f);
        }
        plat::SYSTEMTIME t{};
        t.wYear = 2026, t.wMonth = 3, t.wDay = 7;
        record.OpenWrite();
        record.SetTimeStamp(t);
        record.Save();
        record.Close();
        EXPECT_FALSE(record.HasError());
        return plat::FromUtf8(file.string());
    }
    static std::unique_ptr<CDataFile> Read(const std::u16string& path, int type = CDataFile::kGrade) {
        auto record = std::make_unique<CDataFile>(type, 1, path);
        record->OpenRead();
        record->Load();
        record->Close();
        EXPECT_FALSE(record->HasError());
        return record;
    }
    static QString Text(QWidget* page, int id) {
        auto* edit = FindControl<QLineEdit>(page, id);
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    static void Type(QWidget* page, int id, const QString& text) {
        auto* edit = FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
    }
    static std::vector<QString> Row(CGridEditDlg* page, int row) {
        std::vector<QString> cells;
        for (int c = 0; c < page->Grid()->columnCount(); ++c) cells.push_back(page->Grid()->CellText(row, c));
        return cells;
    }
    std::u16string LastBox() const {
        const auto boxes = prompter_->Boxes();
        return boxes.empty() ? std::u16string() : boxes.back().text;
    }

    PageContext context_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    fs::path folder_;
};

TEST_F(RecordEditorTest, AGradeIsShownAsItsRecordHoldsIt) {
    CGridEditDlg* page = OpenEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetCurrentSetupPageIndex(), CGridEditDlg::kPageIndex);
    page->LoadGradeRecordFile(WriteGrade("SS 316"), false);
    ASSERT_NE(page->Record(), nullptr);
    EXPECT_EQ(FindControl<QLabel>(page, CGridEditDlg::kRecordName)->text(), QStringLiteral("SS 316 (07-Мар-2026)"));
    EXPECT_EQ(FindControl<QLabel>(page, CGridEditDlg::kCaption)->text(), QStringLiteral("Мин/Макс"));
    EXPECT_EQ(page->Grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Мин. %"));
    ASSERT_EQ(page->Grid()->rowCount(), CGridEditDlg::kRowsShown);
    EXPECT_EQ(Row(page, 0), (std::vector<QString>{"Cr", "16", "18"}));
    EXPECT_EQ(Row(page, 1), (std::vector<QString>{"Fe", "65", "75"}));
    EXPECT_EQ(Row(page, 2), (std::vector<QString>{"Ni", "10", "14"}));
    EXPECT_EQ(Row(page, 3), (std::vector<QString>{"", "0", "0"}));
    EXPECT_TRUE(page->Grid()->IsComboCell(0, 0));
    EXPECT_TRUE(FindControl<QCheckBox>(page, CGridEditDlg::kBeam1Check)->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(page, CGridEditDlg::kBeam2Check)->isChecked());
    // Beam 1 is the record's 1500 to 3000 ms in whole seconds; the others are the mode's; the
    // fifth beam has no row.
    EXPECT_EQ(Text(page, 1009), QStringLiteral("1"));
    EXPECT_EQ(Text(page, 1010), QStringLiteral("3"));
    EXPECT_EQ(Text(page, 1011), QStringLiteral("20"));
    EXPECT_EQ(Text(page, 1016), QStringLiteral("40"));
    EXPECT_TRUE(FindControl<QLineEdit>(page, 1016)->isVisible());
    EXPECT_EQ(Text(page, CGridEditDlg::kThresholdEdit), QStringLiteral("0.8"));
}

TEST_F(RecordEditorTest, AnUntouchedSaveKeepsEveryValueAndTime) {
    const std::u16string path = WriteGrade("SS 316");
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    page->m_nReturnPage = CGridEditDlg::kLibraryEditorPage;
    FindControl<QAbstractButton>(page, CGridEditDlg::kSaveButton)->click();
    EXPECT_TRUE(prompter_->Boxes().empty()) << QString::fromStdU16String(LastBox()).toStdString();
    EXPECT_EQ(page->Record(), nullptr);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultConfirmed);
    EXPECT_EQ(GetCurrentSetupPageIndex(), CGridEditDlg::kLibraryEditorPage);
    const auto saved = Read(path);
    EXPECT_EQ(saved->GetFirstValue(kCr), 16.0f);
    EXPECT_EQ(saved->GetSecondValue(kFe), 75.0f);
    EXPECT_EQ(saved->GetMinTestTime(1), 1500);
    EXPECT_EQ(saved->GetMaxTestTime(1), 3000);
    // Beams 2 to 4 showed the mode's times but the record had none: they stay unset.
    for (int beam = 2; beam <= 4; ++beam) {
        EXPECT_EQ(saved->GetMinTestTime(beam), -1) << beam;
        EXPECT_EQ(saved->GetMaxTestTime(beam), -1) << beam;
    }
    EXPECT_EQ(saved->GetGradeReal(), 0.75f);
    EXPECT_EQ(saved->GetOptionBits() & 3, 1);
    // Fe 75, Cr 18 (below 0.75 × 75): the main elements are Fe, Fe.
    EXPECT_EQ(saved->GetMainElement(0), u"Fe");
    EXPECT_EQ(saved->GetMainElement(1), u"Fe");
}

TEST_F(RecordEditorTest, EditedRowsTimesAndThresholdAreStoredAsTyped) {
    const std::u16string path = WriteGrade("SS 316", false);
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    // A record without times shows the mode's.
    EXPECT_EQ(Text(page, 1009), QStringLiteral("10"));
    EXPECT_EQ(Text(page, CGridEditDlg::kThresholdEdit), QStringLiteral("-1.0"));
    page->Grid()->SetCellText(1, 1, QStringLiteral("bal"));
    page->Grid()->SetCellText(3, 0, QStringLiteral("Mo"));
    page->Grid()->SetCellText(3, 1, QStringLiteral("2"));
    page->Grid()->SetCellText(3, 2, QStringLiteral("3"));
    Type(page, 1011, QStringLiteral("5"));
    Type(page, 1012, QStringLiteral("-1"));
    Type(page, CGridEditDlg::kThresholdEdit, QStringLiteral("1.25"));
    FindControl<QCheckBox>(page, CGridEditDlg::kBeam2Check)->setChecked(true);
    ASSERT_TRUE(page->SaveGradeGrid()) << QString::fromStdU16String(LastBox()).toStdString();
    const auto saved = Read(path);
    // Minima 16 + 10 + 2 = 28, maxima 18 + 14 + 3 = 35: Fe 65 (100 - 35) to 75 ((trunc(72 / 5) + 1) × 5).
    EXPECT_EQ(saved->GetFirstValue(kFe), 65.0f);
    EXPECT_EQ(saved->GetSecondValue(kFe), 75.0f);
    EXPECT_EQ(saved->GetFirstValue(kMo), 2.0f);
    EXPECT_EQ(saved->GetMinTestTime(1), -1);
    EXPECT_EQ(saved->GetMinTestTime(2), 5000);
    EXPECT_EQ(saved->GetMaxTestTime(2), -1);
    EXPECT_EQ(saved->GetGradeReal(), 1.25f);
    EXPECT_EQ(saved->GetOptionBits() & 3, 3);
}

struct Refusal {
    const char* what;
    int row, column;
    const char* text;
    int edit;  // a time edit to type into instead, 0 for none
    const char16_t* message;
};

TEST_F(RecordEditorTest, RefusedInputNamesItsPlaceAndWritesNothing) {
    const Refusal cases[] = {
        {"a comma", 2, 1, "1,5", 0, u"ОШИБКА ВВОДА: строка 3, \"1,5\" - не число"},
        {"trailing letters", 0, 2, "1.5x", 0, u"ОШИБКА ВВОДА: строка 1, \"1.5x\" - не число"},
        {"fe and Fe", 3, 0, "cr", 0, u"ОШИБКА ВВОДА: Эл-т дублируется в табл Мин.Макс."},
        {"5 over 4.9", 0, 1, "20", 0, u"ОШИБКА ВВОДА: Макс.знач. д.б. больше мин.знач."},
        {"a time of 1.5 s", 0, 0, nullptr, 1009, u"ОШИБКА ВВОДА: Луч 1, время - целое число секунд"},
        {"a minimum above its maximum", 0, 0, nullptr, 1011, u"ОШИБКА ВВОДА: Луч 2, мин. время больше макс. времени"},
    };
    const std::u16string path = WriteGrade("SS 316");
    const std::string before = Bytes(fs::path(plat::ToUtf8(path)));
    for (const Refusal& c : cases) {
        CGridEditDlg* page = OpenEditor();
        page->LoadGradeRecordFile(path, false);
        if (c.text) page->Grid()->SetCellText(c.row, c.column, QString::fromUtf8(c.text));
        if (c.edit == 1009) Type(page, 1009, QStringLiteral("1.5"));
        if (c.edit == 1011) Type(page, 1011, QStringLiteral("25"));
        EXPECT_FALSE(page->SaveGradeGrid()) << c.what;
        EXPECT_EQ(LastBox(), c.message) << c.what;
        EXPECT_NE(page->Record(), nullptr) << c.what;
        EXPECT_EQ(Bytes(fs::path(plat::ToUtf8(path))), before) << c.what;
    }
}

// Into a read-only folder (not for root, who writes there anyway) and onto a full disk (the
// file-size limit stands in for it, root included).
TEST_F(RecordEditorTest, AFailedWriteKeepsTheOldFileTheRecordAndTheEdits) {
    const std::u16string path = WriteGrade("SS 316");
    const std::string before = Bytes(fs::path(plat::ToUtf8(path)));
    for (const bool readOnlyFolder : {true, false}) {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        plat::gui::SetPrompter(prompter_);
        CGridEditDlg* page = OpenEditor();
        page->LoadGradeRecordFile(path, false);
        page->m_nReturnPage = CGridEditDlg::kLibraryEditorPage;
        page->Grid()->SetCellText(0, 2, QStringLiteral("19"));
        if (!WithWritesFailing(readOnlyFolder, folder_, [&] {
                FindControl<QAbstractButton>(page, CGridEditDlg::kSaveButton)->click();
            }))
            continue;
        const std::u16string message = LastBox();
        EXPECT_EQ(message.rfind(u"Ошибка записи табл. мин./макс.", 0), 0u) << readOnlyFolder;
        EXPECT_GT(message.size(), std::u16string(u"Ошибка записи табл. мин./макс.").size()) << readOnlyFolder;
        EXPECT_EQ(Bytes(fs::path(plat::ToUtf8(path))), before) << readOnlyFolder;
        EXPECT_NE(page->Record(), nullptr) << readOnlyFolder;
        EXPECT_EQ(page->Grid()->CellText(0, 2), QStringLiteral("19")) << readOnlyFolder;
        EXPECT_EQ(GetCurrentSetupPageIndex(), CGridEditDlg::kPageIndex) << readOnlyFolder;
        // Once the file can be written the same edits go through.
        EXPECT_TRUE(page->SaveGradeGrid()) << readOnlyFolder;
        EXPECT_EQ(Read(path)->GetSecondValue(kCr), 19.0f) << readOnlyFolder;
        WriteGrade("SS 316");
    }
}

TEST_F(RecordEditorTest, CopyPasteAndDeleteWorkOnWholeRows) {
    const std::u16string path = WriteGrade("SS 316");
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    EXPECT_FALSE(FindControl<QWidget>(page, CGridEditDlg::kPasteButton)->isEnabled());
    page->CopyAll();
    EXPECT_TRUE(FindControl<QWidget>(page, CGridEditDlg::kPasteButton)->isEnabled());
    // Delete Fe: its row is blanked and the record no longer holds it.
    page->Grid()->clearSelection();
    page->Grid()->item(1, 0)->setSelected(true);
    page->DeleteSelectedRows();
    EXPECT_EQ(Row(page, 1), (std::vector<QString>{"", "0", "0"}));
    ASSERT_NE(page->Record(), nullptr) << "a grade stays bound until the page is left";
    // Paste: Cr and Ni are there already, Fe comes back after them.
    page->PasteAll();
    EXPECT_EQ(Row(page, 0), (std::vector<QString>{"Cr", "16", "18"}));
    EXPECT_EQ(Row(page, 1), (std::vector<QString>{"Ni", "10", "14"}));
    EXPECT_EQ(Row(page, 2), (std::vector<QString>{"Fe", "65", "75"}));
    EXPECT_EQ(Row(page, 3), (std::vector<QString>{"", "0", "0"}));
    const auto saved = Read(path);
    EXPECT_EQ(saved->GetFirstValue(kFe), 65.0f);
    EXPECT_EQ(saved->GetSecondValue(kNi), 14.0f);
}

TEST_F(RecordEditorTest, CancelLeavesTheFileAndTheRecord) {
    const std::u16string path = WriteGrade("SS 316");
    const std::string before = Bytes(fs::path(plat::ToUtf8(path)));
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    page->m_nReturnPage = CGridEditDlg::kLibraryEditorPage;
    page->Grid()->SetCellText(0, 2, QStringLiteral("19"));
    page->m_nResult = CSetupBaseFormView::kResultConfirmed;
    FindControl<QAbstractButton>(page, CGridEditDlg::kBackButton)->click();
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultCancelled);
    EXPECT_EQ(page->Record(), nullptr);
    EXPECT_EQ(GetCurrentSetupPageIndex(), CGridEditDlg::kLibraryEditorPage);
    EXPECT_EQ(Bytes(fs::path(plat::ToUtf8(path))), before);
}

TEST_F(RecordEditorTest, TheStandardChildSavesItsCompositionCellByCell) {
    const fs::path file = folder_ / "Std 1.asy2";
    {
        CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::FromUtf8(file.string()));
        record.ResizeElementSlots();
        record.SetFirstValue(kCr, 65.85f);
        record.SetSecondValue(kCr, 0.12345678f);
        record.SetUnit(kCr, u"%");
        record.SetFirstValue(kMo, CGradeRecordBuilder::kZeroConcentration);
        record.SetUnit(kMo, u"PPM");
        record.OpenWrite();
        record.Save();
        record.Close();
        ASSERT_FALSE(record.HasError());
    }
    QWidget host;
    host.resize(600, 400);
    CGridEditDlg child(context_, CGridEditDlg::kStandardChildId, &host);
    child.SetEditMode(true, false);
    child.LoadGradeRecordFile(plat::FromUtf8(file.string()), false);
    ASSERT_NE(child.Record(), nullptr);
    EXPECT_EQ(FindControl<QLineEdit>(&child, 1009), nullptr);
    EXPECT_EQ(child.Grid()->columnCount(), 4);
    EXPECT_EQ(child.Grid()->horizontalHeaderItem(3)->text(), QStringLiteral("Ед.изм"));
    EXPECT_EQ(Row(&child, 0), (std::vector<QString>{"Cr", "65.85", "0.123457", "%"}));
    EXPECT_EQ(Row(&child, 1), (std::vector<QString>{"Mo", "0", "0", "PPM"}));
    EXPECT_FALSE(FindControl<QPlainTextEdit>(&child, CGridEditDlg::kAlertEdit)->isVisibleTo(&child));
    // The end of a cell edit saves; the untouched Cr keeps its digits, the zero stays present.
    child.Grid()->SetCellText(1, 3, QStringLiteral("мкм"));
    emit child.Grid()->CellEditEnded(1, 3);
    ASSERT_NE(child.Record(), nullptr) << "the embedded editor keeps its record";
    const auto saved = Read(plat::FromUtf8(file.string()), CDataFile::kElementTableWithUnits);
    EXPECT_EQ(saved->GetFirstValue(kCr), 65.85f);
    EXPECT_EQ(saved->GetSecondValue(kCr), 0.12345678f);
    EXPECT_EQ(saved->GetFirstValue(kMo), CGradeRecordBuilder::kZeroConcentration);
    EXPECT_EQ(saved->GetUnit(kMo), u"мкм");
    EXPECT_EQ(saved->GetFileType(), CDataFile::kElementTableWithUnits);
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        QWidget window;
        child.setParent(&window);
        child.setGeometry(pagelayout::PageAreaIn(size.window, size.touch));
        child.show();
        EXPECT_TRUE(plat::gui::LaysOutCleanly(window, size.window)) << size.name;
        pagelayout::SaveScreenshot(window, QStringLiteral("standard-child-") + QLatin1String(size.name));
        child.setParent(&host);
    }
}

TEST_F(RecordEditorTest, OnTheEmbeddedPlatformACellIsTypedOnTheMainDialogsKeyboard) {
    SetFlag(u"EmbeddedPlatform", 1);
    const std::u16string path = WriteGrade("SS 316");
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    std::u16string given;
    QString typed = QStringLiteral("17");
    CKeyboard::SetRunner([&](CKeyboard& keyboard) {
        given = keyboard.EditLine()->text().toStdU16String();
        keyboard.EditLine()->setText(typed);
        keyboard.Confirm();
        return static_cast<int>(QDialog::Accepted);
    });
    page->Grid()->setCurrentCell(0, 1);
    page->Grid()->editItem(page->Grid()->item(0, 1));
    EXPECT_EQ(given, u"16");
    EXPECT_EQ(page->Grid()->CellText(0, 1), QStringLiteral("17"));
    // So is a beam time.
    typed = QStringLiteral("2");
    plat::gui::Tap(FindControl<QLineEdit>(page, 1009));
    EXPECT_EQ(given, u"1");
    EXPECT_EQ(Text(page, 1009), QStringLiteral("2"));
}

TEST_F(RecordEditorTest, ThePageLaysOutCleanlyWithAGradeAndItsBeamTimes) {
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(WriteGrade("SS 316"), false);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("record-editor-grade"));
}

TEST_F(RecordEditorTest, TheAlertTextIsStoredForTheRecordAndThePromptNever) {
    const std::u16string path = WriteGrade("SS 316");
    auto* manager = static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true));
    ASSERT_NE(manager, nullptr);
    auto stored = [&] {
        std::u16string text;
        manager->GetGradeAlertText(path.c_str(), text);
        return text;
    };
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(path, false);
    auto* edit = FindControl<QPlainTextEdit>(page, GradeAlertEditHelper::kAlertEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("<Введите подсказку марочника>"));
    ASSERT_TRUE(page->SaveGradeGrid());
    EXPECT_EQ(stored(), u"");

    page->LoadGradeRecordFile(path, false);
    edit->setFocus();
    QCoreApplication::processEvents();
    page->OnEditFocus();
    EXPECT_EQ(edit->toPlainText(), QString());
    edit->setPlainText(QStringLiteral("Проверьте Mo"));
    ASSERT_TRUE(page->SaveGradeGrid());
    EXPECT_EQ(stored(), u"Проверьте Mo");
    page->LoadGradeRecordFile(path, false);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Проверьте Mo"));

    // Cleared: nothing is kept and the prompt is back.
    edit->setPlainText(QString());
    ASSERT_TRUE(page->SaveGradeGrid());
    EXPECT_EQ(stored(), u"");
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("<Введите подсказку марочника>"));
}


// A grade typed on page 26 around the simulated "SS 316" (Fe 65.85, Cr 17, Ni 12, Mo 2.5,
// Mn 1.8, Si 0.5, Cu 0.35) is the best match of the next simulated alloy test.
TEST_F(RecordEditorTest, AGradeSavedHereIsTheNextSimulatedTestsBestMatch) {
    QelSystem* system = context_.system;
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"GradeLibraries", u"user", u"Disabled", u"Standard", true)));
    for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"5"}, std::pair{u"Sample", u"SS 316"}})
        ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", key, value, true)));
    CGridEditDlg* page = OpenEditor();
    page->LoadGradeRecordFile(plat::FromUtf8((folder_ / "Тест 316").string()), true);
    const char16_t* rows[][3] = {{u"Cr", u"16", u"18"}, {u"Ni", u"11", u"13"}, {u"Mo", u"2", u"3"}, {u"Mn", u"0", u"2"},
                                 {u"Si", u"0", u"1"},   {u"Cu", u"0", u"1"},   {u"Fe", u"bal", u"0"}};
    ASSERT_EQ(page->Grid()->rowCount(), CGridEditDlg::kRowsShown) << "a new record offers empty rows";
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 3; ++c) page->Grid()->SetCellText(r, c, QString::fromStdU16String(rows[r][c]));
    FindControl<QAbstractButton>(page, CGridEditDlg::kSaveButton)->click();
    ASSERT_TRUE(prompter_->Boxes().empty()) << QString::fromStdU16String(LastBox()).toStdString();
    // Fe: 100 - 38 = 62 -> 60; 100 - 29 = 71 -> 75.
    const auto saved = Read(plat::FromUtf8((folder_ / "Тест 316.grd").string()));
    EXPECT_EQ(saved->GetFirstValue(kFe), 60.0f);
    EXPECT_EQ(saved->GetSecondValue(kFe), 75.0f);

    const std::vector<QelPtr<QelAnalysisResult>> got = RunSimulatedTest(u"SS 316");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->GetMatchGradeName(0), u"Тест 316");
    EXPECT_EQ(got[0]->GetMatchValue(0), 0.0);
}

// The dialog as the curve page opens it: five columns, the element column editable, the others
// read-only, the file's values shown "%.3g".
class CompositionDialogTest : public RecordEditorTest {
protected:
    void SetUp() override {
        RecordEditorTest::SetUp();
        file_ = folder_ / "Std 2.asy2";
        CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::FromUtf8(file_.string()));
        record.ResizeElementSlots();
        record.SetFirstValue(kCr, 65.85f);
        record.SetSecondValue(kCr, 0.25f);
        record.SetFirstValue(kNi, 20.0f);
        record.SetSecondValue(kNi, 0.5f);
        record.SetFirstValue(kMo, CGradeRecordBuilder::kZeroConcentration);
        record.SetUnit(kCr, u"мкм");
        ASSERT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kElementTableWithUnits));
        before_ = Bytes(file_);
        record_ = Read(plat::FromUtf8(file_.string()), CDataFile::kElementTableWithUnits);
    }
    std::unique_ptr<CGridEditDlgDlg> MakeDialog(int columns = 5) {
        auto dialog = std::make_unique<CGridEditDlgDlg>(context_, u"Lib\\Std 2", dialog_.get());
        GridTable& t = dialog->m_table;
        t.columns = columns;
        const char16_t* titles[] = {u"Элементы", u"Current Conc.", u"Current +/-", u"Applied Conc.", u"Applied +/-"};
        for (int c = 0; c < columns; ++c) t.titles[static_cast<std::size_t>(c)] = titles[c];
        t.elementColumn = 0;
        for (int c = 1; c < columns; ++c) t.readOnlyColumns.insert(c);
        for (int z = 12; z <= 83; ++z) t.elementChoices.push_back(ElementSymbol(z, true, false));
        t.elementChoices.push_back(u"LE");
        const std::vector<std::vector<std::u16string>> rows = {
            {u"Cr", u"65.8", u"0.25", u"66", u"0.3"}, {u"Ni", u"20", u"0.5", u"0", u"0"}, {u"Mo", u"0", u"0", u"0", u"0"}};
        for (const auto& row : rows)
            for (int c = 0; c < columns; ++c) t.values[static_cast<std::size_t>(c)].push_back(row[static_cast<std::size_t>(c)]);
        dialog->m_secondText = u"X: 65.850, Y: 1.000";
        dialog->m_pRecord = record_.get();
        return dialog;
    }
    static void Press(CGridEditDlgDlg& dialog, int id) {
        dialog.show();
        QCoreApplication::processEvents();
        FindControl<QAbstractButton>(&dialog, id)->click();
    }
    fs::path file_;
    std::string before_;
    std::unique_ptr<CDataFile> record_;
};

TEST_F(CompositionDialogTest, OkWritesTheCompositionAndKeepsWhatTheReadOnlyColumnsShorten) {
    auto dialog = MakeDialog();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FindControl<QLabel>(dialog.get(), CGridEditDlgDlg::kCaption)->text(), QStringLiteral("Lib\\Std 2"));
    EXPECT_TRUE(dialog->Grid()->IsCellReadOnly(0, 1));
    EXPECT_FALSE(FindControl<QWidget>(dialog.get(), CGridEditDlgDlg::kAddRowButton)->isVisible());
    EXPECT_EQ(FindControl<QAbstractButton>(dialog.get(), CGridEditDlgDlg::kCancelButton)->text(), QStringLiteral("Назад"));
    Press(*dialog, CGridEditDlgDlg::kSaveButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(prompter_->Boxes().empty());
    const auto saved = Read(plat::FromUtf8(file_.string()), CDataFile::kElementTableWithUnits);
    EXPECT_EQ(saved->GetFirstValue(kCr), 65.85f);
    EXPECT_EQ(saved->GetFirstValue(kNi), 20.0f);
    EXPECT_EQ(saved->GetFirstValue(kMo), CGradeRecordBuilder::kZeroConcentration);
    EXPECT_EQ(saved->GetUnit(kCr), u"мкм");
    // Largest second value Ni 0.5; Cr 0.25 is below 0.75 of it: Ni, Ni.
    EXPECT_EQ(saved->GetMainElement(0), u"Ni");
    EXPECT_EQ(saved->GetMainElement(1), u"Ni");
}

TEST_F(CompositionDialogTest, ApplyCurrentCopiesOnlyWithFiveColumns) {
    auto five = MakeDialog(5);
    Press(*five, CGridEditDlgDlg::kApplyButton);
    EXPECT_EQ(five->Grid()->CellText(0, 3), QStringLiteral("65.8"));
    EXPECT_EQ(five->Grid()->CellText(1, 4), QStringLiteral("0.5"));
    auto four = MakeDialog(4);
    Press(*four, CGridEditDlgDlg::kApplyButton);
    EXPECT_EQ(four->Grid()->CellText(0, 3), QStringLiteral("66"));
}

TEST_F(CompositionDialogTest, ARepeatedElementKeepsTheDialogOpenAndTheFile) {
    auto dialog = MakeDialog();
    dialog->show();
    QCoreApplication::processEvents();
    dialog->Grid()->SetCellText(1, 0, QStringLiteral("cr"));
    Press(*dialog, CGridEditDlgDlg::kSaveButton);
    EXPECT_EQ(LastBox(), u"ОШИБКА ВВОДА: Эл-т дублируется в табл Мин.Макс.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Bytes(file_), before_);
    EXPECT_EQ(record_->GetFirstValue(kNi), 20.0f);
    Press(*dialog, CGridEditDlgDlg::kCancelButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(file_), before_);
}

TEST_F(CompositionDialogTest, AFailedWriteEndsWithCancelAndKeepsTheFile) {
    for (const bool readOnlyFolder : {true, false}) {
        auto dialog = MakeDialog();
        dialog->show();
        QCoreApplication::processEvents();
        if (!WithWritesFailing(readOnlyFolder, folder_, [&] { Press(*dialog, CGridEditDlgDlg::kSaveButton); })) continue;
        EXPECT_EQ(LastBox().rfind(u"Ошибка записи табл. мин./макс.", 0), 0u) << readOnlyFolder;
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << readOnlyFolder;
        EXPECT_EQ(dialog->m_pRecord, nullptr) << readOnlyFolder;
        EXPECT_EQ(Bytes(file_), before_) << readOnlyFolder;
    }
}

TEST_F(CompositionDialogTest, WithoutARecordOkOnlyTakesTheGrid) {
    auto dialog = MakeDialog();
    dialog->m_pRecord = nullptr;
    dialog->show();
    QCoreApplication::processEvents();
    dialog->Grid()->SetCellText(2, 0, QStringLiteral("Cu"));
    Press(*dialog, CGridEditDlgDlg::kSaveButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->m_table.values[0][2], u"Cu");
    EXPECT_EQ(Bytes(file_), before_);
}

TEST_F(CompositionDialogTest, TheDialogLaysOutCleanlyAtEitherSize) {
    auto dialog = MakeDialog();
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        EXPECT_LE(dialog->width(), size.window.width()) << size.name;
        EXPECT_LE(dialog->height(), size.window.height()) << size.name;
    }
    EXPECT_TRUE(plat::gui::LaysOutCleanly(*dialog, dialog->size()));
    pagelayout::SaveScreenshot(*dialog, QStringLiteral("composition-dialog"));
}

}  // namespace
