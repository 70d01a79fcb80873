// The factory menu (settings page 5): ten touch buttons, each showing one factory page. They work
// only for a factory-level login; an administrator or a user sees them off and the reason in the
// status line. The states are recomputed at each entry, so a new login shows at once.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <vector>

class CK73Button;
class QLabel;

class CFactorySetup : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 719;
    static constexpr int kPageIndex = 5;
    static constexpr int kStatusText = 1236;
    static constexpr int kLeadPaintButton = 1021;

    struct Entry {
        int control;
        const char16_t* caption;
        int page;
    };
    // Left column top to bottom, then the right column.
    static const std::vector<Entry>& Entries();

    CFactorySetup(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;

private:
    const PageContext& context_;
    std::vector<CK73Button*> buttons_;
    QLabel* status_;
};
