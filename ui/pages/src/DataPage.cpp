// Where the main dialog finds its data page.
#include "pages/DataPage.h"

namespace {
DataPageMaker& TheMaker() {
    static DataPageMaker maker;
    return maker;
}
} // namespace

void SetDataPageMaker(DataPageMaker maker) { TheMaker() = std::move(maker); }

CDataPage* CreateDataPage(const PageContext& context, QWidget* parent) {
    return TheMaker() ? TheMaker()(context, parent) : nullptr;
}
