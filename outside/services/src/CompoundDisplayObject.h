// QelCompoundDisplay of one mode. The templates live in the settings database (section
// "CompoundDisplay", profile "Mode<id>"): the identifier list, each template's name and its
// compounds ("26=Fe2O3;14=SiO2;", formulas that parse only), and the active identifier; the shipped
// default templates are written the first time a mode's display is opened. The prompt flag is
// the system service's, in memory only, so a restart brings the prompt back.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelCompoundDisplay.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include <string>
#include <vector>

class CompoundDisplayObject final : public ServiceObject<QelCompoundDisplay> {
public:
    CompoundDisplayObject(QelPtr<QelSystem> system, int modeId);

    plat::HRESULT GetTemplateNames(QelCompoundTemplateNames** out) override;
    plat::HRESULT OpenTemplate(const char16_t* id, QelCompoundTemplate** out) override;
    plat::HRESULT CreateTemplate(const char16_t* name, std::u16string& id) override;
    plat::HRESULT DeleteTemplate(const char16_t* id) override;
    plat::HRESULT SaveTemplate(const char16_t* id, QelCompoundTemplate* compounds) override;
    plat::HRESULT GetActiveTemplateName(std::u16string& name) override;
    plat::HRESULT SetActiveTemplate(const char16_t* id) override;
    bool GetSuppressSumPrompt() override;
    plat::HRESULT SetSuppressSumPrompt(bool suppress) override;

    // The number of a "CDT<n>" identifier; -1 for any other text.
    static int TemplateNumber(const std::u16string& id);

private:
    std::vector<std::u16string> Ids();
    std::u16string Read(const std::u16string& key);
    plat::HRESULT Write(const std::u16string& key, const std::u16string& value, bool last);
    void SeedDefaults();
    bool Known(const std::u16string& id);

    QelPtr<QelSystem> system_;
    const int modeId_;
    const std::u16string profile_;
};
