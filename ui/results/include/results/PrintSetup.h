// Print setup (dialog 200, the data management page's third tab): which blocks a printed report
// has, its title text and its logo bitmap, declared as bindings of named settings of "PrintOption"
// that are stored at once; the report printer reads them when it prints.
#pragma once
#include "pages/SetupPage.h"
#include <string>

class QGroupBox;
class QLineEdit;

namespace printopt {
// Where the print options live, and the logo's file while none is chosen.
inline constexpr const char16_t* kSection = u"PrintOption";
inline constexpr const char16_t* kProfile = u"User1";
inline constexpr const char16_t* kDefaultLogo = u"ReportLogo.bmp";
// The seven switches, in the page's order.
inline constexpr const char16_t* kSwitches[] = {u"Title", u"Logo", u"Result", u"Signature",
                                                u"TestInfo", u"Spectrum", u"Image"};
} // namespace printopt

class CPrintSetup final : public CSetupPage {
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

    // Each time the tab is selected: with none of the seven switches on, all seven are stored on
    // (a first start prints everything); then every control shows what is stored.
    void LoadPrintOptions();
    void OnBrowse();

private:
    QLineEdit* titleEdit_;
    QLineEdit* fileName_;
    QLineEdit* folder_;
};
