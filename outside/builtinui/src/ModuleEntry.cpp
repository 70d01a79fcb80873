// The built-in dialog UI module's load: registers its UI component with the factory. No widget is
// made here; the component builds its window when it is created.
#include "BuiltInUI.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"

namespace {

plat::HRESULT CreateBuiltInUI(QelObject** out) {
    *out = new CBuiltInUI();
    return plat::S_OK;
}

struct RegisterBuiltInUI {
    RegisterBuiltInUI() { QelRegisterInterfaceClient(CBuiltInUI::kId, kQelRegisterCreator, &CreateBuiltInUI); }
} gRegisterBuiltInUI;

} // namespace
