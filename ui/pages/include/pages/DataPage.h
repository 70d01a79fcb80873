// The main dialog's data page (page 2) as the shell sees it: the page lives with the stored
// results, which the shell does not reach, so the module installs its maker.
#pragma once
#include "framework/QelObject.h"
#include "pages/BaseForm.h"
#include <functional>

struct PageContext;

class CDataPage : public CBaseForm {
    Q_OBJECT
public:
    using CBaseForm::CBaseForm;
    // Opens a settings page: page number, return target, tab, the object it edits (or none).
    using SetupPageOpener = std::function<void(int page, int returnTarget, int tab, QelObject* object)>;

    // Each time the main dialog shows the page.
    virtual void UpdatePage() = 0;
    // The display settings' font size changed: the results table again at once.
    virtual void RefreshView() = 0;
    // Shows (5) or hides (0) the camera image window.
    virtual void ShowDetailWindow(int show) = 0;
    // Every key the main dialog's filter sees (virtual key codes).
    virtual void HandleArrowKey(int key) = 0;
    // Whether Enter in this control acts (the go-to field): the main dialog swallows it elsewhere.
    virtual bool TakesEnter(const QWidget* control) const { return (void)control, false; }
    void SetSetupPageOpener(SetupPageOpener opener) { openSetupPage_ = std::move(opener); }

protected:
    SetupPageOpener openSetupPage_;
};

// A setup page that works on the data page (the multi-print page): the main dialog hands it over
// once both exist.
class DataPageUser {
public:
    virtual ~DataPageUser() = default;
    virtual void SetDataPage(CDataPage* page) = 0;
};

// Makes the page hidden over parent with its initial update done; null when none is installed.
using DataPageMaker = std::function<CDataPage*(const PageContext& context, QWidget* parent)>;
void SetDataPageMaker(DataPageMaker maker);
CDataPage* CreateDataPage(const PageContext& context, QWidget* parent);
