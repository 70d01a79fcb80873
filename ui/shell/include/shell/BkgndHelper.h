// Dialog bases with a plain background: tBkgndHelper paints the client area in its colour and
// gives static texts a transparent background; tCtlBase adds the three hooks that the option
// controls of the measurement pages override.
#pragma once
#include "platform/gui/PainterDc.h"
#include <QColor>
#include <QDialog>
#include <QPainter>
#include <optional>

template <typename Base = QDialog>
class tBkgndHelper : public Base {
public:
    explicit tBkgndHelper(QWidget* parent = nullptr) : Base(parent) {}

    plat::gui::COLORREF BackgroundColor() const { return color_; }
    void SetBackgroundColor(plat::gui::COLORREF color) {
        color_ = color;
        this->update();
    }
    // The colour for a control type (0 message box ... 6 static); none keeps the default.
    virtual std::optional<QColor> OnCtlColorHook(int controlType) {
        if (controlType >= 4 && controlType <= 6) return plat::gui::ToQColor(color_);
        return std::nullopt;
    }
    virtual bool PaintBackground(QPainter& painter) {
        painter.fillRect(this->rect(), plat::gui::ToQColor(color_));
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintBackground(painter);
    }

private:
    plat::gui::COLORREF color_ = 0xFFFFFF;
};

template <typename Base = QDialog>
class tCtlBase : public tBkgndHelper<Base> {
public:
    tCtlBase(int templateId, QWidget* parent) : tBkgndHelper<Base>(parent), templateId_(templateId) {}
    int TemplateId() const { return templateId_; }
    virtual void OnHook1(int value) { (void)value; }
    virtual void OnHook2(int value) { (void)value; }
    virtual void OnHook3(int value) { (void)value; }

private:
    int templateId_;
};
