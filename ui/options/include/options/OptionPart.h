// A part of an option page that the page places inside itself and fills and stores on its own:
// its controls may carry the ids of a sibling part's (the two alloy parts do), so it has a
// binding set of its own over itself.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"

class QBoxLayout;
class QGroupBox;
class QRadioButton;

class COptionPart : public CSetupBaseFormView {
    Q_OBJECT
public:
    COptionPart(const PageContext& context, int templateId, QWidget* parent);

    BindingSet& Bindings() { return bindings_; }
    const PageContext& Context() const { return context_; }

    // A group box with the id and caption, its radios laid out under each other.
    static QGroupBox* AddGroup(QBoxLayout* layout, int id, const QString& caption);
    static QRadioButton* AddRadio(QGroupBox* group, int id, const QString& text);

protected:
    // The caption of a radio or group box of this part from the string table.
    void SetCaption(int id, int stringId);

private:
    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
};
