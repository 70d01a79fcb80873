// Print setup (dialog 200, the data management page's third tab): which blocks a printed report
// has, its title text and its logo bitmap. Every change is stored at once as a named setting of
// "PrintOption"; the report printer reads them when it prints.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CK73Button;
class QGroupBox;
class QLabel;
class QLineEdit;

class CPrintSetup final : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 200;
    enum Control {
        kResult = 1019,
        kTitle = 1020,
        kTestInfo = 1021,
        kSpectrum = 1022,
        kLogo = 1023,
        kSignature = 1024,
        kImage = 1025,
        kTitleGroup = 1273,
        kTitleEdit = 1274,
        kLogoGroup = 1275,
        kLogoFileName = 1276,
        kLogoFolder = 1277,
        kBrowse = 1893,
        kFileNameLabel = 1943,
        kFolderLabel = 1944,
    };

    explicit CPrintSetup(const PageContext& context, QWidget* parent = nullptr);

    void LoadPrintOptions();
    void ShowTitleControls(bool show);
    void ShowLogoControls(bool show);
    void OnBrowse();

private:
    std::u16string Setting(const char16_t* key) const;
    void Store(const char16_t* key, const std::u16string& value);
    void OnOption(int id);

    const PageContext& context_;
    QGroupBox* titleGroup_;
    QLineEdit* titleEdit_;
    QGroupBox* logoGroup_;
    QLineEdit* fileName_;
    QLineEdit* folder_;
};
