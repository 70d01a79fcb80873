// What a settings-menu entry launches: a setup page or a view of an outside component. The page
// shown last is module-wide, shared by every launcher.
#pragma once

class QWidget;

class CViewLauncher {
public:
    virtual ~CViewLauncher() = default;
    virtual bool Launch() = 0;
    virtual bool IsExternal() const { return false; }
    virtual int Reserved() const { return -1; }
};

QWidget* GetCurrentSetupPage();
int GetCurrentSetupPageIndex();
void SetCurrentSetupPage(QWidget* page, int index);
