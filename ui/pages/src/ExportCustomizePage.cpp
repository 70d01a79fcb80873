// Where the main dialog finds its export template editor.
#include "pages/ExportCustomizePage.h"

namespace {
ExportCustomizePageMaker& TheMaker() {
    static ExportCustomizePageMaker maker;
    return maker;
}
} // namespace

void SetExportCustomizePageMaker(ExportCustomizePageMaker maker) { TheMaker() = std::move(maker); }

CExportCustomizePage* CreateExportCustomizePage(const PageContext& context, QWidget* parent) {
    return TheMaker() ? TheMaker()(context, parent) : nullptr;
}
