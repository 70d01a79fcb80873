// A settings page whose chart gets the settings container's periodic table: the container makes
// the table, a hidden child of its own bound to the chart the page names, and hands it over.
#pragma once

class CSpectrumView;
class QWidget;

class PeriodicTableOwner {
public:
    virtual ~PeriodicTableOwner() = default;
    virtual CSpectrumView* PeriodicTableChart() = 0;
    virtual void SetPeriodicTableWindow(QWidget* table) = 0;
};
