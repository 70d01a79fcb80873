// Lets the main dialog treat its two kinds of averaging button alike.
#pragma once
#include "pages/K73Button.h"

class CheckboxAdapter {
public:
    virtual ~CheckboxAdapter() = default;
    // Called once after the button exists, before the first SetChecked.
    virtual void UpdateFromButton() {}
    virtual void SetChecked(bool on) = 0;
    virtual CK73Button& GetButton() = 0;
};

template <typename Button>
class tCheckboxAdapter : public Button, public CheckboxAdapter {
public:
    explicit tCheckboxAdapter(QWidget* parent = nullptr) : Button(parent) {}
    Button& GetButton() override { return *this; }
};

// A check-style touch button.
class CK73ButtonAdapter : public tCheckboxAdapter<CK73Button> {
public:
    using tCheckboxAdapter::tCheckboxAdapter;
    void UpdateFromButton() override { SetCheckStyle(true); }
    void SetChecked(bool on) override { CK73Button::SetChecked(on); }
};

// A push button whose face turns pure red while on.
class CK73AvgButtonAdapter : public tCheckboxAdapter<CK73Button> {
public:
    using tCheckboxAdapter::tCheckboxAdapter;
    void UpdateFromButton() override { GetNormalColors(frame_, face_, text_); }
    void SetChecked(bool on) override { SetNormalColors(frame_, on ? 0x0000FF : face_, text_); }

private:
    COLORREF frame_ = 0;
    COLORREF face_ = 0;
    COLORREF text_ = 0;
};
