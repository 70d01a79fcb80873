// A tab of the calculation settings page: it is given the page after each successful load, reads
// the page's calculation object and mode there, and fills its controls on refresh.
#pragma once
#include "pages/SetupBaseFormView.h"
#include <QScrollArea>
#include <QVBoxLayout>

class CFactoryCalculation;

class CCalculationTab : public CSetupBaseFormView {
    Q_OBJECT
public:
    explicit CCalculationTab(int templateId, QWidget* parent = nullptr) : CSetupBaseFormView(templateId, 0, 0, parent) {}

    // Nothing for a null page.
    virtual void AttachCalculation(CFactoryCalculation* page) { (void)page; }
    // Every control off; EnableTab turns on what the tab's refresh does not manage.
    virtual void DisableTab() { SetChildrenEnabled(false); }
    virtual void EnableTab() { SetChildrenEnabled(true); }

protected:
    void SetChildrenEnabled(bool enabled) {
        for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(enabled);
    }
    // The widget the tab's controls go into: on a small screen it scrolls up and down rather than
    // squeeze them.
    QWidget* ScrollingContent() {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(scroll);
        scroll->setWidget(content);
        outer->addWidget(scroll);
        return content;
    }
    // The scrolling frames back on: a frame left off keeps every control in it off.
    void EnableScrollFrames() {
        for (QScrollArea* scroll : findChildren<QScrollArea*>())
            for (QWidget* frame : {static_cast<QWidget*>(scroll), scroll->viewport(), scroll->widget()})
                if (frame) frame->setEnabled(true);
    }
};
