// The grade-library manager and the installation of the shipped library.
#include "GradeLibraryManager.h"
#include "ShippedGradeLibrary.h"
#include "common/Folders.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {
std::u16string NativeSettingsFolder(const std::u16string& folder) {
    return plat::ToU16(plat::NativePath(folder.empty() ? GetSettingsDirectory() : folder));
}
}  // namespace

GradeLibraryManager::GradeLibraryManager(ServiceContextPtr context, std::u16string settingsFolder)
    : ServiceObject(kQelGradeLibraryManagerId), context_(std::move(context)),
      settingsFolder_(NativeSettingsFolder(settingsFolder)),
      list_(new GradeLibraryList(context_, plat::FromU16(settingsFolder_))) {}

GradeLibraryManager::~GradeLibraryManager() { list_->Release(); }

std::u16string GradeLibraryManager::SettingsFolderOf(QelGradeLibraryManager* manager) {
    if (auto* own = dynamic_cast<GradeLibraryManager*>(manager)) return own->SettingsFolder();
    return NativeSettingsFolder({});
}

void GradeLibraryManager::InstallShippedLibrary() {
    std::string error;
    if (ShippedGradeLibrary::InstallIfMissing(plat::FromU16(settingsFolder_) / plat::ToUtf8(kGradeLibrariesFolder),
                                              error))
        return;
    if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
        reporter->ReportError(-1, plat::FromUtf8("The shipped grade library could not be installed: " + error).c_str(),
                              kSeverityError, kQelGradeLibraryManagerId, 0);
}

plat::HRESULT GradeLibraryManager::GetGradeLibraries(QelGradeLibraryList** out) {
    if (!out) return plat::E_POINTER;
    std::call_once(installed_, &GradeLibraryManager::InstallShippedLibrary, this);
    list_->AddRef();
    *out = list_;
    return plat::S_OK;
}

std::u16string GradeLibraryManager::AlertKey(std::u16string_view path) {
    std::u16string key;
    for (char16_t c : path) {
        if (c == u'\\') c = u'/';
        if (c == u'/' && !key.empty() && key.back() == u'/') continue;
        key += c;
    }
    return plat::ToLower(plat::Trim(key));
}

plat::HRESULT GradeLibraryManager::GetGradeAlertText(const char16_t* gradeKey, std::u16string& out) {
    out.clear();
    if (!gradeKey || AlertKey(gradeKey).empty()) return plat::E_INVALIDARG;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    system->GetSettingWString(kAlertSection, kAlertProfile, AlertKey(gradeKey).c_str(), out);
    return plat::S_OK;
}

plat::HRESULT GradeLibraryManager::SetGradeAlertText(const char16_t* gradeKey, const char16_t* text) {
    if (!gradeKey || AlertKey(gradeKey).empty()) return plat::E_INVALIDARG;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    const std::u16string key = AlertKey(gradeKey);
    if (!text || !*text) {
        const plat::HRESULT hr = system->DeleteSetting(kAlertProfile, kAlertSection, key.c_str());
        return FAILED(hr) ? hr : plat::S_OK;
    }
    return system->SetSettingWString(kAlertSection, kAlertProfile, key.c_str(), text);
}

plat::HRESULT GradeLibraryManager::MoveGradeAlertText(const char16_t* fromKey, const char16_t* toKey) {
    std::u16string text;
    if (const plat::HRESULT hr = GetGradeAlertText(fromKey, text); FAILED(hr)) return hr;
    if (!toKey || AlertKey(toKey).empty()) return plat::E_INVALIDARG;
    if (AlertKey(fromKey) == AlertKey(toKey)) return plat::S_OK;
    if (text.empty()) return SetGradeAlertText(toKey, u"");
    if (const plat::HRESULT hr = SetGradeAlertText(toKey, text.c_str()); FAILED(hr)) return hr;
    return SetGradeAlertText(fromKey, u"");
}
