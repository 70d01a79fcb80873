// The module's load: it registers the analyser UI component with the factory and tells the
// application object how to make its main dialog. No widget is made here: the application object
// initialises when the host first asks for the component, on its GUI thread.
#include "ModulePages.h"
#include "common/Folders.h"
#include "shell/KeyBoardEdit.h"
#include "pages/PageFont.h"
#include "libraries/GridEditDlg.h"
#include "libraries/EditLibrary.h"
#include "libraries/LibInputDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "libraries/GradeLibView.h"
#include "libraries/LoadLibView.h"
#include "libraries/MatchParametersDlg.h"
#include "libraries/EditFPLibrary.h"
#include "libraries/FingerprintMgr.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SetupInst.h"
#include "shell/SplashWnd.h"
#include "shell/GenericTextDlg.h"
#include "shell/PasswordDlg.h"
#include "pages/FieldKeyboard.h"
#include "pages/ListCellEditor.h"
#include "shell/Keyboard.h"
#include "shell/TestCondition2.h"
#include "shell/KeyBoardEdit.h"
#include "pages/EditField.h"
#include "options/AlloySetup.h"
#include "options/AnalyticalPassFailOptionsDlg.h"
#include "options/AuKaratOptionDlg.h"
#include "options/CompoundSetupView.h"
#include "options/CustomDisplayDlg.h"
#include "options/ElementSelectorDlg.h"
#include "options/CameraSettingsDlg.h"
#include "options/CollimatorDlg.h"
#include "options/AverageLiveSetupDlg_PC.h"
#include "options/PackagingDirectiveSetting.h"
#include "options/RoHSWEEEOption.h"
#include "options/SoilOption.h"
#include "options/SurfaceElementConfig.h"
#include "factory/FactoryPages.h"
#include "options/LBPTestEndDlg.h"
#include "options/LeadPaintCalibrationSettingsDlg.h"
#include "options/LeadPaintShieldingCalibrationSettingsDlg.h"
#include "options/TestTime2Dlg.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "results/ExportCustom.h"
#include "results/ActiveSelectionAverageSet.h"
#include "results/ResultGroupDlg.h"
#include "results/Results.h"
#include "results/DirFileInputDlg.h"
#include "results/TestInfoEdit.h"
#include "results/TestInfoSetup.h"
#include "pages/FileChooser.h"
#include "shell/K73FileDialog.h"
#include "platform/Files.h"
#include "results/StoredResultPages.h"
#include "shell/ModeBitmapTable.h"
#include "pages/DataPage.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaModule.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/MessageBox.h"
#include "pages/FileChooser.h"
#include "results/DataManagement.h"
#include "shell/K73FileDialog.h"
#include "calibration/UserFactors2Dlg.h"
#include "libraries/GradeAlertNotice.h"
#include "calibration/CalSpectrumView.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalSettings.h"
#include "calibration/EmpiricalCalibration.h"
#include "calibration/EmpiricalCurveView.h"
#include <QCoreApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <filesystem>
#include <string>

namespace {

// The splash picture: the module's bitmap when it has one, else the product name drawn once and
// kept in the settings folder for the next starts.
QPixmap SplashBitmap(int bitmapId) {
    // Looked up first: asking the image readers for a file that is not there costs a start.
    const QString resource = QStringLiteral(":/QuelvaK73UI/bitmap%1.png").arg(bitmapId);
    if (QFile::exists(resource))
        if (QPixmap bitmap(resource); !bitmap.isNull()) return bitmap;
    auto text = [](int id) {
        const std::u16string loaded = plat::gui::LoadStringById(id);
        return QString::fromUtf16(loaded.data(), static_cast<qsizetype>(loaded.size()));
    };
    const QString title = text(469);
    const QString maker = text(128);
    // What the picture shows and how it is drawn (the number goes up when the drawing changes).
    const QString key = QStringLiteral("1|%1|%2").arg(title, maker);
    const std::filesystem::path folder = plat::NativePath(GetSettingsDirectory());
    const QString file = QString::fromStdString((folder / ("splash" + std::to_string(bitmapId) + ".picture")).string());
    return KeptPicture(file, key, QSize(420, 240), [&](QPainter& painter, const QRect& area) {
        QLinearGradient shade(0, 0, 0, area.height());
        shade.setColorAt(0, QColor(59, 69, 131));
        shade.setColorAt(1, QColor(179, 184, 209));
        painter.fillRect(area, shade);
        painter.fillRect(QRect(0, 0, area.width(), 4), QColor(214, 104, 7));
        painter.setPen(Qt::white);
        painter.setFont(PageFont(40, QFont::Bold));
        painter.drawText(area.adjusted(0, 0, 0, -40), Qt::AlignCenter, title);
        painter.setFont(PageFont(20, QFont::Normal));
        painter.drawText(area.adjusted(0, 80, 0, 0), Qt::AlignCenter, maker);
    });
}

plat::gui::ButtonTexts ModuleButtonTexts() {
    using plat::gui::LoadStringById;
    return {LoadStringById(9741), LoadStringById(9742), LoadStringById(9743), LoadStringById(9744), LoadStringById(9745)};
}

std::unique_ptr<MainDialogLink> MakeMainDialog() {
    plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(":/QuelvaK73UI/strings.txt"));
    // The message boxes' buttons in the pages' language.
    plat::gui::SetButtonTexts(ModuleButtonTexts());
    // The splash stays until the system has started (the main dialog closes it) or 20 s passed.
    EnableSplashScreen(true);
    SetSplashBitmapLoader(&SplashBitmap);
    ShowSplashScreen(20000, 468, nullptr);
    // The factory pages, before the settings container that creates them exists.
    RegisterFactoryPages(&CSetupInst::SetPageCreator);
    auto dialog = std::make_unique<CMainDlg>(theApp().MakePageContext());
    // The average button asks for the stop rule and the count first.
    CMainDlg::SetLiveAverageSetupRunner([](QWidget* parent, const PageContext& context) -> std::optional<CMainDlg::LiveAverageSetup> {
        CAverageLiveSetupDlg_PC setup(context, parent);
        if (setup.exec() != QDialog::Accepted) return std::nullopt;
        return CMainDlg::LiveAverageSetup{setup.IsAutoWarn(), setup.RequiredCount()};
    });
    // Widgets go before the application object does.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, []() { theApp().ExitInstance(); });
    // Minimised until the system has started; then the stored layout comes back.
    dialog->showMinimized();
    return dialog;
}

struct RegisterUiComponent {
    RegisterUiComponent() {
        theApp().SetMainDialogFactory(&MakeMainDialog);
        RegisterModulePages();
        // Averaging in the main dialog works on the result-group dialog's active selection.
        InstallActiveSelectionProvider([] { return GetSystem(true); });
        // Its history averaging opens the result-group dialog.
        InstallResultGroupDialog();
        // A new result's grade alert.
        CGradeAlertNotice::Install();
        // The pages' and dialogs' edit fields below the shell use its on-screen keyboard.
        SetFieldKeyboard([](QLineEdit* field, const std::u16string& prompt) {
            return CKeyBoardEdit::EditWithKeyboard(field, prompt, false);
        });
        // The pages' text fields open the on-screen keyboard.
        SetEditFieldMaker([](QWidget* parent, const std::u16string& prompt) -> QLineEdit* {
            auto* field = new CKeyBoardEdit(parent);
            field->m_strPrompt = prompt;
            return field;
        });
        // The list cells of the factory tabs are edited on the on-screen keyboard.
        SetCellKeyboard(&CKeyboard::Edit);
        // The pages' text prompts are the shell's text dialog.
        InstallGenericTextPrompter();
        // The factory's engineer page asks its password through the shell's dialog.
        InstallPasswordPrompter();
        // The pages' file dialogs are the shell's touch dialog; a Windows-style start folder goes
        // through the path mapping.
        SetFileChooser(&CK73FileDialog::Choose);
        QelRegisterInterfaceClient(CQuelvaK73UI::kComponentId, kQelRegisterCreator, &CreateUiComponent);
    }
} gRegisterUiComponent;

ReleaseInstrumentAtExit gReleaseInstrument;

} // namespace
