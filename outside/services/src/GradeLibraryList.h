// The alloy grade libraries as the grade-library manager hands them out: the folders under the
// settings folder's grade-library folder that hold grade records, read afresh on every call.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelGradeLibraryManager.h"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class GradeLibraryList final : public ServiceObject<QelGradeLibraryList> {
public:
    static constexpr const char16_t* kClassId = u"{8A0CB83F-4627-4B48-AF68-8D19FFC35611}";
    // Where the libraries in use leave some out: profile, section and key of the named setting
    // that lists the folder names left out, separated by ";".
    static constexpr const char16_t* kDisabledProfile = u"user";
    static constexpr const char16_t* kDisabledSection = u"GradeLibraries";
    static constexpr const char16_t* kDisabledKey = u"Disabled";

    // The settings folder as a path of this machine.
    GradeLibraryList(ServiceContextPtr context, std::filesystem::path settingsFolder);

    int GetLibraryNames(std::vector<std::u16string>& out, int selection, int kind) override;
    plat::HRESULT GetLibraryInfo(int selection, const char16_t* fileText, GradeLibraryInfo& out) override;
    plat::HRESULT FindGradeFile(const char16_t* fileText, const char16_t* grade, int kind, std::u16string& out) override;

    // The names of a ";"-separated list, blanks trimmed, empty entries dropped.
    static std::vector<std::u16string> SplitNames(std::u16string_view text);
    // What the records of the libraries (relative to the settings folder) are on disk now: each
    // record's name, size, time and file; a record written, added or removed changes it.
    static std::string Signature(const std::u16string& settingsFolder, const std::vector<std::u16string>& names);
    // One plain folder name: nothing that reaches beyond its own folder.
    static bool IsPlainName(std::u16string_view name);

private:
    ~GradeLibraryList() override = default;
    std::vector<std::u16string> DisabledNames();

    ServiceContextPtr context_;
    std::filesystem::path librariesFolder_;
};
