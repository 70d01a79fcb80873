// The user-interface language and the font that charts and tables create, stored and read as
// named settings (profile "user", section "international").
#pragma once
#include <string>

class CInternational {
public:
    CInternational();
    virtual ~CInternational() = default;

    int GetLanguage() const { return m_language; }   // 0 default, 1 English, 2 Japanese, 3 Italian
    int GetCharSet() const { return m_charSet; }     // 0 ANSI, 128 Shift-JIS
    const std::u16string& GetFontName() const { return m_fontName; }
    bool HasFontName() const { return m_fontFound; }

private:
    void StoreLanguage();
    bool LoadFont();

    int m_language = 0;
    int m_charSet = 0;
    std::u16string m_fontName;
    bool m_fontFound = false;
};
