// The main dialog's export template editor (main page 6) as the shell sees it: it lives with the
// stored results, which the shell does not reach, so the module installs its maker.
#pragma once
#include "pages/BaseForm.h"
#include <functional>

struct PageContext;

class CExportCustomizePage : public CBaseForm {
    Q_OBJECT
public:
    using CBaseForm::CBaseForm;
    // Each opening: the current template again (unsaved edits dropped).
    virtual void ShowTemplateControls() = 0;
};

// Makes the page hidden over parent; null when none is installed.
using ExportCustomizePageMaker = std::function<CExportCustomizePage*(const PageContext& context, QWidget* parent)>;
void SetExportCustomizePageMaker(ExportCustomizePageMaker maker);
CExportCustomizePage* CreateExportCustomizePage(const PageContext& context, QWidget* parent);
