// The factory area's pages of the settings container. The module entry hands them to the
// container before the main dialog exists; a page without a creator stays the container's empty
// page.
#pragma once
#include <functional>

class CSetupBaseFormView;
class QWidget;

using FactoryPageCreator = std::function<CSetupBaseFormView*(QWidget* parent)>;
using FactoryPageRegistrar = void (*)(int page, FactoryPageCreator creator);

// Calls the registrar (the container's SetPageCreator) once for each factory page built here.
void RegisterFactoryPages(FactoryPageRegistrar registrar);
