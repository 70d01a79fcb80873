// The main dialog's link as page and component tests give it: it records the calls, the status
// texts, the last error, the mode page's state and the login caption sent upward, and keeps a
// login state of its own.
#pragma once
#include "pages/MainDialogLink.h"
#include <string>
#include <vector>

class RecordingSetupDialog : public MainDialogLink {
public:
    QWidget* Window() override { return nullptr; }
    void OnResultArrived(QelObject*) override {}
    void OnSystemStatus(QelObject*) override {}
    void OnInstrumentInfo(QelObject*) override {}
    void OnSpectrumData(QelObject*) override {}
    void OnReferenceResult(QelObject*) override {}
    void OnModePageEvent(QelObject*) override {}
    void EnableModePage(bool enabled) override { modePageEnabled = enabled; }
    void OnModeChanged(int) override {}
    void UpdateButtons() override { ++buttonUpdates; }
    void SetLastError(const std::u16string& text) override { lastError = text; }
    void SetSelectedMode(int) override {}
    void OnSettingsErrorReport(QelObject*) override {}
    void OnSettingsInstrumentInfo(QelObject*) override {}
    bool IsLoggedIn() override { return loggedIn; }
    void CompleteLogin() override {
        loggedIn = true;
        calls.push_back("CompleteLogin");
    }
    void Logout() override {
        loggedIn = false;
        calls.push_back("Logout");
    }
    void SetLoginButtonCaption(const std::u16string& caption) override { this->caption = caption; }
    void ExitProgram() override { calls.push_back("ExitProgram"); }
    void OnAnalysisButton() override { calls.push_back("Analysis"); }
    void OnDataButton() override { calls.push_back("Data"); }
    void SetStatusText(const std::u16string& text) override { statusTexts.push_back(text); }

    bool loggedIn = false;
    bool modePageEnabled = false;
    int buttonUpdates = 0;
    std::u16string lastError;
    std::vector<std::u16string> statusTexts;
    std::u16string caption;
    std::vector<std::string> calls;
};
