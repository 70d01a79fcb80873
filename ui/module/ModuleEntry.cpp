// The module's load: it registers the analyser UI component with the factory and tells the
// application object how to make its main dialog. No widget is made here: the application object
// initialises when the host first asks for the component, on its GUI thread.
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SystemAccess.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaModule.h"
#include "platform/gui/StringTable.h"
#include <QCoreApplication>

namespace {

std::unique_ptr<MainDialogLink> MakeMainDialog() {
    plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(":/QuelvaK73UI/strings.txt"));
    auto dialog = std::make_unique<CMainDlg>();
    // Widgets go before the application object does.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, []() { theApp().ExitInstance(); });
    dialog->show();
    return dialog;
}

struct RegisterUiComponent {
    RegisterUiComponent() {
        theApp().SetMainDialogFactory(&MakeMainDialog);
        QelRegisterInterfaceClient(CQuelvaK73UI::kComponentId, kQelRegisterCreator, &CreateUiComponent);
    }
} gRegisterUiComponent;

ReleaseInstrumentAtExit gReleaseInstrument;

} // namespace
