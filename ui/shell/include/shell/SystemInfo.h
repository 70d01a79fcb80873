// Setup page 3 (template 718): the module's version text, the instrument's hardware status and,
// behind a toggle, the log of the last 100 error reports.
#pragma once
#include "shell/AnchorLayout.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "framework/QelObject.h"
#include <QLabel>
#include <QListWidget>
#include <deque>
#include <string>

class CSystemInfo : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 718;
    static constexpr int kStatusLabel = 1053;
    static constexpr int kHardwareText = 1078;
    static constexpr int kVersionText = 1079;
    static constexpr int kErrorLogToggle = 1019;
    static constexpr int kErrorLogList = 1165;
    static constexpr std::size_t kMaxLines = 100;

    // The page works with the context of the window it is created in.
    explicit CSystemInfo(QWidget* parent = nullptr, bool touchPlatform = false);

    // Builds the controls' layout and texts; once the page's window exists.
    void OnInitialUpdate();
    // Every error report (a QelErrorReport) once the module has started.
    void AddErrorLogLine(QelObject* report);
    void AddErrorLogText(const std::u16string& text);
    // An instrument information event: codes from 100 on, while the page is shown.
    void UpdateInstrumentInfo(QelObject* infoEvent);
    void OnErrorLogToggle();

    std::size_t PendingLines() const { return pending_.size(); }
    QListWidget* ErrorLog() const { return list_; }

    // The version text for the UI module files in the folder; empty when neither is there.
    static std::u16string VersionText(const QString& folder, bool touchPlatform);

protected:
    void resizeEvent(QResizeEvent* event) override;
    std::optional<QColor> GetBackgroundBrush(QWidget* control) override;

private:
    void FlushPending();
    bool touch_;
    bool initialised_ = false;
    QLabel* statusLabel_;
    QLabel* hardware_;
    QLabel* version_;
    CK73Button* toggle_;
    QListWidget* list_;
    CAnchorLayout anchors_;
    std::deque<std::u16string> pending_;
};
