// The module's load: it registers the analyser UI component with the factory and tells the
// application object how to make its main dialog. No widget is made here: the application object
// initialises when the host first asks for the component, on its GUI thread.
#include "ModulePages.h"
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
#include "pages/FileChooser.h"
#include "results/DataManagement.h"
#include "shell/K73FileDialog.h"
#include "calibration/UserFactors2Dlg.h"
#include "calibration/CalSpectrumView.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalSettings.h"
#include "calibration/EmpiricalCalibration.h"
#include "calibration/EmpiricalCurveView.h"
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

// The splash picture: the module's bitmap when it has one, else the product name drawn.
QPixmap SplashBitmap(int bitmapId) {
    QPixmap bitmap(QStringLiteral(":/QuelvaK73UI/bitmap%1.png").arg(bitmapId));
    if (!bitmap.isNull()) return bitmap;
    bitmap = QPixmap(420, 240);
    QPainter painter(&bitmap);
    QLinearGradient shade(0, 0, 0, bitmap.height());
    shade.setColorAt(0, QColor(59, 69, 131));
    shade.setColorAt(1, QColor(179, 184, 209));
    painter.fillRect(bitmap.rect(), shade);
    painter.fillRect(QRect(0, 0, bitmap.width(), 4), QColor(214, 104, 7));
    painter.setPen(Qt::white);
    painter.setFont(PageFont(40, QFont::Bold));
    const std::u16string title = plat::gui::LoadStringById(469);
    painter.drawText(bitmap.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter,
                     QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    painter.setFont(PageFont(20, QFont::Normal));
    const std::u16string maker = plat::gui::LoadStringById(128);
    painter.drawText(bitmap.rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
                     QString::fromUtf16(maker.data(), static_cast<qsizetype>(maker.size())));
    return bitmap;
}

std::unique_ptr<MainDialogLink> MakeMainDialog() {
    plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(":/QuelvaK73UI/strings.txt"));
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
        InstallActiveSelectionProvider();
        // Its history averaging opens the result-group dialog.
        InstallResultGroupDialog();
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
        SetFileChooser([](QWidget* parent, const FileChoice& choice) -> std::optional<std::u16string> {
            CK73FileDialog dialog(choice.open, choice.defaultExtension, choice.fileName, choice.flags, choice.filter, parent);
            if (!choice.folder.empty())
                dialog.setDirectory(QString::fromStdString(plat::NativePath(choice.folder).string()));
            if (!choice.title.empty()) dialog.setWindowTitle(QString::fromStdU16String(choice.title));
            if (dialog.DoModal() != 1) return std::nullopt;
            return dialog.GetPathName();
        });
        QelRegisterInterfaceClient(CQuelvaK73UI::kComponentId, kQelRegisterCreator, &CreateUiComponent);
    }
} gRegisterUiComponent;

ReleaseInstrumentAtExit gReleaseInstrument;

} // namespace
