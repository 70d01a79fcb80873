// The grade-library manager and the installation of the shipped library.
#include "GradeLibraryManager.h"
#include "ShippedGradeLibrary.h"
#include "common/Folders.h"
#include "interfaces/QelErrorReporter.h"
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
