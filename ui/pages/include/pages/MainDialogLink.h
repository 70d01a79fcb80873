// What the UI component asks of the main dialog. Every call arrives on the GUI thread; the
// event objects are valid for the call (add a reference to keep one).
#pragma once
#include "framework/QelObject.h"
#include <string>

class QWidget;

class MainDialogLink {
public:
    virtual ~MainDialogLink() = default;
    virtual QWidget* Window() = 0;
    // A new analysis result (a QelAnalysisResult).
    virtual void OnResultArrived(QelObject* result) = 0;
    // A SystemStatusEvent.
    virtual void OnSystemStatus(QelObject* statusEvent) = 0;
    virtual void OnInstrumentInfo(QelObject* infoEvent) = 0;
    // A spectrum for the analysis page's spectrum view.
    virtual void OnSpectrumData(QelObject* spectrum) = 0;
    // A calibration-check reference result for the analysis page's results view.
    virtual void OnReferenceResult(QelObject* event) = 0;
    // The mode page: an event for it, its enabled state, the new current mode.
    virtual void OnModePageEvent(QelObject* event) = 0;
    virtual void EnableModePage(bool enabled) = 0;
    virtual void OnModeChanged(int modeId) = 0;
    virtual void UpdateButtons() = 0;
    // The last error text; sets the dialog's error flag.
    virtual void SetLastError(const std::u16string& text) = 0;
    virtual void SetSelectedMode(int modeId) = 0;
    // The settings container's hooks.
    virtual void OnSettingsErrorReport(QelObject* report) = 0;
    virtual void OnSettingsInstrumentInfo(QelObject* infoEvent) = 0;

    // The login page: whether a user is logged in; a successful login (enable the pages, show the
    // analysis page); a logout (clear the flag, show the login page); the caption of the login
    // page's button of the dialog; leaving the program (hide, end the message loop).
    virtual bool IsLoggedIn() { return false; }
    virtual void CompleteLogin() {}
    virtual void Logout() {}
    virtual void SetLoginButtonCaption(const std::u16string& caption) { (void)caption; }
    virtual void ExitProgram() {}
    // Where the setup pages' Back button returns to: the analysis page and the data page.
    virtual void OnAnalysisButton() {}
    // The live-averaging controls follow the shown result.
    virtual void UpdateAveraging(QelObject* result) { (void)result; }
    virtual void OnDataButton() {}
    // The camera: apply the camera settings (system values 3003, 3005, 3006), resume or freeze the
    // live picture of the collimator page, and refresh the analysis page's camera button.
    virtual void ApplyCameraSettings() {}
    virtual void SetCameraLive(bool on) { (void)on; }
    virtual void RefreshCameraButton() {}
    // Something of the current mode changed on a page (its collimator): the analysis page and
    // the data page refresh for the mode.
    virtual void RefreshPagesForMode() {}
    // The export template editor (main page 6): opened from the export page, left by its Save and
    // Cancel buttons back to the settings container.
    virtual void ShowExportCustomizePage() {}
    virtual void CloseExportCustomizePage() {}
    // The status line below the pages (progress and outcome texts of the pages).
    virtual void SetStatusText(const std::u16string& text) { (void)text; }
};
