// The grade-library manager: the alloy grade libraries under the settings folder (the folder
// the UI's grade matcher reads too), with the shipped library put in place on first use when
// there is no grade-library folder yet.
#pragma once
#include "GradeLibraryList.h"
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelGradeLibraryManager.h"
#include <mutex>
#include <string>

class GradeLibraryManager final : public ServiceObject<QelGradeLibraryManager> {
public:
    // Without a folder: the installation's settings folder.
    explicit GradeLibraryManager(ServiceContextPtr context, std::u16string settingsFolder = {});

    plat::HRESULT GetGradeLibraries(QelGradeLibraryList** out) override;
    plat::HRESULT GetStandardLibraryList(QelGradeLibraryList** out) override;
    plat::HRESULT ExportGradeLibrary(int flags, const char16_t* library, const char16_t* csvPath, int, int, void* sink,
                                     QelGradeManagerCallback callback) override;
    plat::HRESULT ImportGradeLibrary(const char16_t* libraryFolder, const char16_t* csvPath, int flags,
                                     std::u16string& summary, void* sink, QelGradeManagerCallback callback) override;
    plat::HRESULT GetGradeAlertText(const char16_t* gradeKey, std::u16string& out) override;
    plat::HRESULT SetGradeAlertText(const char16_t* gradeKey, const char16_t* text) override;
    plat::HRESULT MoveGradeAlertText(const char16_t* fromKey, const char16_t* toKey) override;

    // Where the alert texts live among the named settings.
    static constexpr const char16_t* kAlertProfile = u"user";
    static constexpr const char16_t* kAlertSection = u"GradeAlerts";
    // The settings key of a record path: the libraries' folder, the library and the grade
    // ("lib/standard/aisi 316"), lower case, so that a text stays with its grade when the settings
    // folder moves, and moves with the library's name.
    static std::u16string AlertKey(std::u16string_view path);
    // The key of earlier installations: the whole path, one "/" between parts, lower case.
    static std::u16string PathAlertKey(std::u16string_view path);

    // The settings folder the library names are relative to, as a path of this machine.
    const std::u16string& SettingsFolder() const { return settingsFolder_; }
    // That folder of a manager of this module; the installation's settings folder for any other.
    static std::u16string SettingsFolderOf(QelGradeLibraryManager* manager);

private:
    ~GradeLibraryManager() override;
    void InstallShippedLibrary();
    // A library by name, "lib/<name>" or folder path as a folder of this machine; empty when none.
    std::filesystem::path LibraryFolder(const char16_t* library);

    ServiceContextPtr context_;
    std::u16string settingsFolder_;
    std::once_flag installed_;
    GradeLibraryList* list_;
    GradeLibraryList* standards_;
};
