// Dialog bases with a plain background: tBkgndHelper paints the client area in its colour and
// gives static texts a transparent background; tCtlBase adds the three operations by which an
// option page loads, stores and restores the values of a control it hosts, in a mode.
#pragma once
#include "interfaces/QelMode.h"
#include "platform/gui/PainterDc.h"
#include <QColor>
#include <QDialog>
#include <QPainter>
#include <optional>
#include <string>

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
    // Shows the mode's values.
    virtual void Load(QelMode* mode) { (void)mode; }
    // Writes the shown values into the mode (in memory).
    virtual void Store(QelMode* mode) { (void)mode; }
    // Writes the values of the last Load back into the mode and shows them.
    virtual void Restore(QelMode* mode) { (void)mode; }
    // The message for the first field that holds no value Store could take; empty when all can.
    virtual std::u16string Refusal() const { return {}; }

private:
    int templateId_;
};
