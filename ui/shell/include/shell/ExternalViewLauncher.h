// Launches the view of an outside component from the settings menu and tells the container
// (0x416) when it has run.
#pragma once
#include "shell/ViewLauncher.h"
#include <QPointer>
#include <memory>
#include <string>

class QWidget;

// The outside component's view as the launcher needs it.
class ExternalView {
public:
    virtual ~ExternalView() = default;
    // state in: 2; out: 1 when the user confirmed.
    virtual void ShowView(int& state) = 0;
    virtual std::u16string GetViewTitle() = 0;
};

class CExternalViewLauncher : public CViewLauncher {
public:
    static constexpr unsigned kViewRanMessage = 0x416;

    explicit CExternalViewLauncher(std::shared_ptr<ExternalView> view) : view_(std::move(view)) {}
    bool Launch() override;
    bool IsExternal() const override { return true; }
    void SetNotifyWindow(QWidget* window) { notify_ = window; }
    std::u16string GetTitle() const { return view_->GetViewTitle(); }

private:
    std::shared_ptr<ExternalView> view_;
    QPointer<QWidget> notify_;
};

// The launcher of the outside view component when one can be had, else null. The component's
// interface offers no view here, so only a provider that a build or test sets gives one.
using ExternalViewProvider = std::shared_ptr<ExternalView> (*)();
void SetExternalViewProvider(ExternalViewProvider provider);
CExternalViewLauncher* CreateExternalViewLauncher();
