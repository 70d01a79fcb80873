// Language and font settings through the system service.
#include "common/International.h"

#include "common/ResourceStrings.h"
#include "common/ServiceAccess.h"
#include "platform/Text.h"

namespace {
constexpr const char16_t* kProfile = u"user";
constexpr const char16_t* kSection = u"international";

} // namespace

// If the settings do not yield a usable language and font, both steps are tried once more; a
// second failure is ignored.
CInternational::CInternational() {
    StoreLanguage();
    if (!LoadFont()) {
        StoreLanguage();
        LoadFont();
    }
}

void CInternational::StoreLanguage() {
    // Stays 0 for a missing or unlisted name, which is outside the 1 to 3 that LoadFont accepts.
    int language = 0;
    if (auto name = common::FindResourceString(common::kLanguageNameStringId)) {
        if (plat::EqualsNoCase(*name, u"english")) language = 1;
        else if (plat::EqualsNoCase(*name, u"japanese")) language = 2;
        else if (plat::EqualsNoCase(*name, u"italian")) language = 3;
    }
    if (auto settings = common::OpenSystemSettings()) settings->SetInt(kProfile, kSection, u"language", language);
}

// Fills the members even when it then returns false; only missing settings leave them alone.
bool CInternational::LoadFont() {
    auto settings = common::OpenSystemSettings();
    if (!settings) return false;
    std::u16string font = settings->GetString(kProfile, kSection, u"fontname", u"Tahoma");
    m_fontName = font;
    m_fontFound = !font.empty();
    m_language = settings->GetInt(kProfile, kSection, u"language", 1);
    // Any other language leaves the character set as it was.
    if (m_language == 1 || m_language == 3) m_charSet = 0;
    else if (m_language == 2) m_charSet = 128;
    return (m_language >= 1 && m_language <= 3) && !font.empty();
}
