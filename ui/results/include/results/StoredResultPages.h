// The search filter and trend pages of the settings container (pages 7, 9, 10, 43 and 44). The
// module entry hands them to the container before the main dialog exists.
#pragma once
#include <functional>

class CSetupBaseFormView;
class QWidget;

using StoredResultPageCreator = std::function<CSetupBaseFormView*(QWidget* parent)>;
using StoredResultPageRegistrar = void (*)(int page, StoredResultPageCreator creator);

// Calls the registrar (the container's SetPageCreator) once for each page.
void RegisterStoredResultPages(StoredResultPageRegistrar registrar);
