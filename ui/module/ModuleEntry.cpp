// The module's load: it registers the analyser UI component with the factory and tells the
// application object how to make its main dialog. No widget is made here: the application object
// initialises when the host first asks for the component, on its GUI thread.
#include "libraries/GridEditDlg.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SetupInst.h"
#include "shell/SplashWnd.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "results/ActiveSelectionAverageSet.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaModule.h"
#include "platform/gui/StringTable.h"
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
    QFont font(QStringLiteral("Franklin Gothic"));
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    const std::u16string title = plat::gui::LoadStringById(469);
    painter.drawText(bitmap.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter,
                     QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    font.setPixelSize(20);
    font.setBold(false);
    painter.setFont(font);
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
    auto dialog = std::make_unique<CMainDlg>(theApp().MakePageContext());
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
        CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>);
        // Averaging in the main dialog works on the result-group dialog's active selection.
        InstallActiveSelectionProvider();
        QelRegisterInterfaceClient(CQuelvaK73UI::kComponentId, kQelRegisterCreator, &CreateUiComponent);
    }
} gRegisterUiComponent;

ReleaseInstrumentAtExit gReleaseInstrument;

} // namespace
