// The trend chart window of the stored-results page: window messages, texts and the zoom
// picture around the chart half in CTrendingViewHelper.
#pragma once
#include "display/TrendingViewHelper.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include <atomic>
#include <mutex>
#include <thread>

class CTrendingView : public CTrendingViewHelper {
    Q_OBJECT
public:
    explicit CTrendingView(int storedResults = 1, QWidget* parent = nullptr);
    // A load still running is stopped and waited for.
    ~CTrendingView() override;

    // The system whose stored results the loader reads.
    void SetSystem(QelSystem* system);
    // The modes whose units the tests' levels are in: the chart plots every level in the unit of
    // the first test's mode (percent or PPM) and names it on the Y axis.
    void SetModes(QelModeManager* modes);
    // The result filter whose tests the chart plots (add-referenced; null: none).
    QelTrendFilter* GetTrendSource() const;
    void SetTrendSource(QelTrendFilter* filter);
    // Starts LoadTrendSeries on a worker thread unless a load is running (waiting flag set).
    void StartTrendLoader();
    // The load itself: the active template's elements for every test of the source, into the chart.
    void LoadTrendSeries();
    // Blocks until no load runs.
    void WaitForLoader();

    // Repaints through Paint; the DC is not used.
    virtual void PaintChart(plat::gui::DeviceContext* dc);
    void OnCommand(int id);

    const std::u16string& TestNumberText() const { return testNumberText_; }
    const std::u16string& TestNameText() const { return testNameText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    mutable std::mutex sourceLock_;
    QelPtr<QelSystem> system_;
    QelPtr<QelModeManager> modes_;
    QelPtr<QelTrendFilter> source_;
    QelPtr<QelTrendTemplateSet> templates_;
    std::thread loader_;
    std::atomic<bool> stop_{false};
};
