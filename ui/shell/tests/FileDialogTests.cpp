// The touch file dialog as the pages ask for it: the kind and flags of the request, a proposed
// Windows-style name mapped below the data folder, the replace question in the module's language
// that returns to the dialog on No, and the message boxes' buttons in the module's language.
#include "shell/K73FileDialog.h"
#include "pages/FileChooser.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Drives CK73FileDialog without a user. Choose builds the dialog from a FileChoice and hands it to
// the runner set with SetRunner; the runner shows it, presses accept and returns its result, which
// decides whether a path comes back. Questions go to a scripted prompter that records each box and
// answers at once. Data root, prompter and runner are shared by the whole process, so SetUp
// installs them with an empty folder for each test, and TearDown puts the first two back and
// clears the runner.
class FileDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        const char* tmp = std::getenv("QUELVA_TEST_TMP");
        // The folder carries the test's name, for example
        // /tmp/filedialog/AProposedWindowsNameIsMappedBelowTheDataFolder when the variable is
        // unset, so no test sees another's files.
        data_ = fs::path(tmp ? tmp : "/tmp") / "filedialog" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(data_);
        fs::create_directories(data_);
        oldData_ = plat::GetRoot(plat::Root::Data);
        plat::SetRoot(plat::Root::Data, data_);
        // IDNO is the answer given when a test has queued none with Answer.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDNO);
        oldPrompter_ = plat::gui::SetPrompter(prompter_);
    }
    void TearDown() override {
        // The runners capture locals of the test body by reference, so one left installed would
        // point at dead variables in the next test.
        CK73FileDialog::SetRunner(nullptr);
        plat::gui::SetPrompter(oldPrompter_);
        plat::SetRoot(plat::Root::Data, oldData_);
    }
    static QString S(int id) { return QString::fromStdU16String(plat::gui::LoadStringById(id)); }
    static QString Label(QFileDialog& d, const char* name) {
        auto* label = d.findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a readable mismatch in the comparison instead of a null
        // dereference.
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QAbstractButton* AcceptButton(QFileDialog& d) {
        auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box ? box->buttons().value(0) : nullptr;
    }

    fs::path data_, oldData_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> oldPrompter_;
};

TEST_F(FileDialogTest, TheRequestsKindAndFlagsShapeTheDialogInTheModulesLanguage) {
    using namespace file_flags;
    struct Case {
        bool open;
        unsigned flags;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
        int title, button;
    };
    // Opening takes texts 9722 and 9727, saving 9723 and 9728. When opening, kFileMustExist gives
    // ExistingFile, kAllowMultiSelect gives ExistingFiles, and neither gives AnyFile.
    const Case cases[] = {
        {true, kHideReadOnly | kFileMustExist, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, 9722, 9727},
        {true, kHideReadOnly, QFileDialog::AcceptOpen, QFileDialog::AnyFile, 9722, 9727},
        {true, kAllowMultiSelect, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, 9722, 9727},
        {false, kHideReadOnly, QFileDialog::AcceptSave, QFileDialog::AnyFile, 9723, 9728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " " << c.flags);
        CK73FileDialog dialog(c.open, u".csv", u"", c.flags, u"Comma Separated Files (*.csv)|*.csv||", nullptr);
        EXPECT_EQ(dialog.acceptMode(), c.accept);
        EXPECT_EQ(dialog.fileMode(), c.mode);
        // The extension goes in with its dot and is held without it: ".csv" becomes "csv".
        EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("csv"));
        EXPECT_EQ(dialog.windowTitle(), S(c.title));
        EXPECT_EQ(Label(dialog, "lookInLabel"), S(9724));
        EXPECT_EQ(Label(dialog, "fileNameLabel"), S(9725));
        EXPECT_EQ(Label(dialog, "fileTypeLabel"), S(9726));
        ASSERT_NE(AcceptButton(dialog), nullptr);
        EXPECT_EQ(AcceptButton(dialog)->text(), S(c.button));
        // The replace question is asked through the prompter, so with Qt's own left on the user
        // would be asked twice.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite)) << "the toolkit's English question";
    }
}

// The folder part "\my documents\" stands for the data root: the dialog opens in data_ with only
// "gradeLib_User1.csv" in the name field, and the chosen path is the two joined.
TEST_F(FileDialogTest, AProposedWindowsNameIsMappedBelowTheDataFolder) {
    FileChoice choice;
    choice.open = false;
    choice.defaultExtension = u".csv";
    choice.fileName = u"\\my documents\\gradeLib_User1.csv";
    choice.flags = file_flags::kHideReadOnly;
    choice.folder = u"\\my documents\\";
    choice.filter = u"Comma Separated Files (*.csv)|*.csv||";
    QString shownName, shownFolder;
    CK73FileDialog::SetRunner([&](CK73FileDialog& d) {
        d.show();
        shownName = d.FileNameEdit() ? d.FileNameEdit()->text() : QString();
        shownFolder = d.directory().absolutePath();
        d.accept();
        return d.result();
    });
    const std::optional<std::u16string> path = CK73FileDialog::Choose(nullptr, choice);
    ASSERT_TRUE(path);
    EXPECT_EQ(shownName, QStringLiteral("gradeLib_User1.csv"));
    EXPECT_EQ(fs::path(shownFolder.toStdString()), fs::canonical(data_));
    // The file was never written, and canonical fails on a path that does not exist, so the result
    // goes through weakly_canonical.
    EXPECT_EQ(fs::weakly_canonical(plat::FromU16(*path)), fs::canonical(data_) / "gradeLib_User1.csv");
}

TEST_F(FileDialogTest, ReplacingAFileIsAskedOnlyWithTheFlagAndNoReturnsToTheDialog) {
    const fs::path existing = data_ / "report.csv";
    std::ofstream(existing) << "kept";
    struct Case {
        bool open;
        unsigned flags;
        std::vector<int> answers;
        int questions;
        bool chosen;
    };
    // In the first case press one asks and gets No, the dialog stays, press two asks and gets Yes:
    // two questions and a path. Without the flag, or when opening, an existing file is taken with
    // no question.
    const Case cases[] = {
        {false, file_flags::kOverwritePrompt, {plat::gui::IDNO, plat::gui::IDYES}, 2, true},
        {false, file_flags::kOverwritePrompt, {plat::gui::IDYES}, 1, true},
        {false, file_flags::kHideReadOnly, {}, 0, true},
        {true, file_flags::kOverwritePrompt | file_flags::kFileMustExist, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " " << c.flags << " " << c.answers.size());
        // A fresh prompter for each case makes Boxes() count that case's questions alone. The
        // original is already kept in oldPrompter_, so the returned one can be dropped.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDNO);
        plat::gui::SetPrompter(prompter_);
        for (int answer : c.answers) prompter_->Answer(answer);
        FileChoice choice;
        choice.open = c.open;
        choice.flags = c.flags;
        choice.fileName = plat::ToU16(existing);
        std::vector<bool> visibleAfterNo;
        CK73FileDialog::SetRunner([&](CK73FileDialog& d) {
            d.show();
            // The user presses the accept button until the dialog closes (or gives up after three).
            for (int press = 0; press < 3 && d.isVisible(); ++press) {
                d.accept();
                if (d.isVisible()) visibleAfterNo.push_back(true);
            }
            return d.result();
        });
        const std::optional<std::u16string> path = CK73FileDialog::Choose(nullptr, choice);
        EXPECT_EQ(static_cast<int>(prompter_->Boxes().size()), c.questions);
        if (!prompter_->Boxes().empty()) {
            // The question names the file without its folder.
            EXPECT_EQ(prompter_->Boxes()[0].text,
                      plat::Format(plat::gui::LoadStringById(9730).c_str(), u"report.csv"));
        }
        EXPECT_EQ(visibleAfterNo.size(), c.questions > 1 ? 1u : 0u) << "No keeps the dialog open";
        // This must be fatal, since the next line dereferences the path.
        ASSERT_EQ(path.has_value(), c.chosen);
        EXPECT_EQ(fs::path(plat::FromU16(*path)).filename(), "report.csv");
    }
}

TEST_F(FileDialogTest, TheMessageBoxesButtonsTakeTheTextsTheModuleGives) {
    plat::gui::SetPrompter(nullptr);  // the toolkit's box
    const plat::gui::ButtonTexts old = plat::gui::SetButtonTexts({u"ОК", u"Отмена", u"Да", u"Нет", u"Повтор"});
    QStringList seen;
    // The timer is armed before MessageBox blocks and fires inside the box's own event loop.
    // Without the click on No the call would not return.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* b : box->buttons()) seen << b->text();
                box->button(QMessageBox::No)->click();
            }
    });
    EXPECT_EQ(plat::gui::MessageBox(nullptr, u"Заменить?", u"", plat::gui::MB_YESNO), plat::gui::IDNO);
    plat::gui::SetButtonTexts(old);
    // Button order depends on the widget style, so the texts are sorted before the comparison.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
}

}  // namespace
