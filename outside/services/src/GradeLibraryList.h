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

    // The settings folder as a path of this machine; standards: the calibration-standard
    // libraries rather than the grade libraries.
    GradeLibraryList(ServiceContextPtr context, std::filesystem::path settingsFolder, bool standards = false);

    int GetLibraryNames(std::vector<std::u16string>& out, int selection, int kind) override;
    plat::HRESULT GetLibraryInfo(int selection, const char16_t* fileText, GradeLibraryInfo& out) override;
    plat::HRESULT FindGradeFile(const char16_t* fileText, const char16_t* grade, int kind, std::u16string& out) override;
    int GetEntries(std::vector<GradeLibraryEntry>& out, int selection, int kind) override;
    int GetRecordFiles(int selection, const char16_t* library, int kind, std::vector<std::u16string>& out) override;
    bool IsFactoryLibrary(const char16_t* library) override;
    bool IsModifiedRecord(const char16_t* path) override;
    std::u16string ResolveRecordPath(const char16_t* library, const char16_t* name, int kind) override;
    std::u16string GetRecordPath(const char16_t* library, const char16_t* name, int kind) override;

    // How many user libraries the list always offers ("User1" to "User3" until renamed).
    static constexpr int kUserLibraries = 3;
    // Where a user library's name lives among the current mode's texts.
    static constexpr const char16_t* kUserNameProfile = u"user";
    static constexpr const char16_t* kUserNameSection = u"gradelibrary";
    static constexpr const char16_t* kUserNameKey = u"username%i";

    // The library's folder name from a name, "lib/<name>" or a folder path; empty when it is
    // no plain name.
    static std::u16string LibraryName(std::u16string_view library);
    const std::filesystem::path& Folder() const { return librariesFolder_; }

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
    std::u16string UserLibraryName(int index);
    // The folders of the four libraries the current mode's "gradelibrary" keys "Standard" and
    // "User1" to "User3" leave out (a key not stored keeps its library in use).
    std::vector<std::u16string> UncheckedNames();
    std::u16string Extension() const { return standards_ ? u".asy2" : u".grd"; }
    void RestoreFactoryRecords(const std::filesystem::path& folder);

    ServiceContextPtr context_;
    std::filesystem::path librariesFolder_;
    bool standards_;
};
