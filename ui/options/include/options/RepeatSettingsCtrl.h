// The repeat control of the test-time tab: how many tests a series has, whether their average is
// computed and whether the user is prompted between them; template 11614 adds the sampling area
// (used when the mode's value 35 is set). The values are named integers of the mode.
#pragma once
#include "pages/BkgndHelper.h"
#include <QDialog>

class CK73Button;
class QLineEdit;

class RepeatSettingsCtrl final : public tCtlBase<QDialog> {
    Q_OBJECT
public:
    static constexpr int kRepeatTemplate = 745;
    static constexpr int kAreaTemplate = 11614;
    static constexpr int kCount = 1896;
    static constexpr int kAverage = 1186;
    static constexpr int kPrompt = 1898;
    static constexpr int kArea = 1501;

    RepeatSettingsCtrl(int templateId, QWidget* parent);

    void Load(QelMode* mode) override;
    void Store(QelMode* mode) override;
    void Restore(QelMode* mode) override;
    std::u16string Refusal() const override;
    // Both buttons become check buttons, unchecked, with their text on the left, in this font.
    void SetButtonsFont(const QFont& font);

private:
    struct Values {
        int count = 0;
        int average = 0;
        int prompt = 0;
        int area = 1;
    };
    bool UsesArea(QelMode* mode) const;
    void ShowValues(const Values& values);
    void Write(QelMode* mode, const Values& values);
    void OnCountChanged();

    QelMode* mode_ = nullptr;
    Values loaded_;
    QLineEdit* count_;
    CK73Button* average_;
    CK73Button* prompt_;
    QLineEdit* area_ = nullptr;
};
