// The dust-wipe control of the test-time tab: the wiped area and whether a result is one test or
// the average of 4 or 8, kept as named integers of the mode.
#pragma once
#include "pages/BkgndHelper.h"
#include <QDialog>

class QLineEdit;

class tDustwipeSettingsCtrl final : public tCtlBase<QDialog> {
    Q_OBJECT
public:
    static constexpr int kTemplate = 744;
    static constexpr int kArea = 1876;
    static constexpr int kSingle = 1877;
    static constexpr int kFour = 1878;
    static constexpr int kEight = 1879;

    explicit tDustwipeSettingsCtrl(QWidget* parent);

    void Load(QelMode* mode) override;
    void Store(QelMode* mode) override;
    void Restore(QelMode* mode) override;
    std::u16string Refusal() const override;

    // The radio of a stored test count, and the count of a radio.
    static int RadioOf(int count);
    static int CountOf(int radio);

private:
    void ShowValues(int area, int count);
    static void Write(QelMode* mode, int area, int count, int average, int prompt);

    // What the last load found.
    int area_ = 1;
    int count_ = 0;
    int average_ = 0;
    int prompt_ = 0;
    QLineEdit* areaEdit_;
};
