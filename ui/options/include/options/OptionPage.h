// The base of the option pages of the test-condition tabs: a declared setup page that stays where
// it is after Save (a tab has nowhere to go back to) and reaches the engine's calculation module.
#pragma once
#include "pages/SetupPage.h"

class CCalculationModule;
class QString;

// A whole number from the whole text (spaces around it allowed); false for anything else.
bool ReadWholeNumber(const QString& text, int& out);

// The engine's live calculation module; null without an engine.
// The current method of a mode by id; null when there is none.
QelPtr<QelMode> ModeOf(const PageContext& context, int modeId);
// The Al mode into the mode (saved) and into the calculation module; false when the mode refused.
bool StoreAlMode(const PageContext& context, QelMode* mode, bool on);

class COptionPage : public CSetupPage {
    Q_OBJECT
public:
    COptionPage(const PageContext& context, int templateId, QWidget* parent = nullptr);

    // The engine's live calculation module; null without an engine.
    CCalculationModule* CalculationModule() const;

protected:
    // Adds the page's save button (1 or 1020) running OnSave.
    void AddSaveButton(int id, const QString& text);
    void Saved() override {}
    // A message through the context's prompter.
    void Warn(const std::u16string& text);
};
