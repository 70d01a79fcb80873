// The trend chart window of the stored-results page: window messages, texts and the zoom
// picture around the chart half in CTrendingViewHelper.
#pragma once
#include "display/TrendingViewHelper.h"

class CTrendingView : public CTrendingViewHelper {
    Q_OBJECT
public:
    explicit CTrendingView(int storedResults = 1, QWidget* parent = nullptr);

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
};
