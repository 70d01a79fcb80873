// The grade-library folders and which of them are in use.
#include "GradeLibraryList.h"
#include <algorithm>
#include <sys/stat.h>
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>

GradeLibraryList::GradeLibraryList(ServiceContextPtr context, std::filesystem::path settingsFolder)
    : ServiceObject(kClassId), context_(std::move(context)),
      librariesFolder_(std::move(settingsFolder) / plat::ToUtf8(kGradeLibrariesFolder)) {}

std::vector<std::u16string> GradeLibraryList::SplitNames(std::u16string_view text) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string name = plat::Trim(text.substr(start, end - start));
        if (!name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

bool GradeLibraryList::IsPlainName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"/\\") == std::u16string_view::npos && name.find(u"..") == std::u16string_view::npos;
}

std::vector<std::u16string> GradeLibraryList::DisabledNames() {
    std::u16string text;
    if (auto system = context_->Get<QelSystem>(kQelSystemId))
        system->GetSettingString(text, kDisabledProfile, kDisabledSection, kDisabledKey, u"");
    return SplitNames(text);
}

int GradeLibraryList::GetLibraryNames(std::vector<std::u16string>& out, int selection, int kind) {
    out.clear();
    if (kind != kAlloyGradeLibraries || (selection != kLibrariesAll && selection != kLibrariesInUse)) return 0;
    std::vector<std::u16string> folders;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(librariesFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string name = plat::FromUtf8(it->path().filename().string());
        std::error_code inner;
        if (!IsPlainName(name) || !it->is_directory(inner)) continue;
        // A library is a folder with at least one record the grade matcher reads.
        bool hasRecord = false;
        for (std::filesystem::directory_iterator f(it->path(), inner), fend; !inner && f != fend && !hasRecord;
             f.increment(inner))
            hasRecord = f->path().extension() == ".grd" && f->is_regular_file(inner);
        if (hasRecord) folders.push_back(name);
    }
    if (selection == kLibrariesInUse) {
        const std::vector<std::u16string> disabled = DisabledNames();
        std::erase_if(folders, [&](const std::u16string& name) {
            return std::any_of(disabled.begin(), disabled.end(),
                               [&](const std::u16string& d) { return plat::EqualsNoCase(d, name); });
        });
    }
    std::sort(folders.begin(), folders.end());
    for (const std::u16string& name : folders)
        out.push_back(std::u16string(kGradeLibrariesFolder) + u"/" + name);
    return static_cast<int>(out.size());
}

plat::HRESULT GradeLibraryList::GetLibraryInfo(int selection, const char16_t* fileText, GradeLibraryInfo& out) {
    out = GradeLibraryInfo();
    std::vector<std::u16string> names;
    GetLibraryNames(names, selection, kAlloyGradeLibraries);
    // Only a library the list holds: the text never reaches another folder.
    for (std::size_t i = 0; fileText && i < names.size(); ++i) {
        if (!plat::EqualsNoCase(names[i], fileText)) continue;
        out.fileText = names[i];
        out.name = names[i].substr(names[i].rfind(u'/') + 1);
        out.title = out.name;
        out.index = static_cast<int>(i);
        return plat::S_OK;
    }
    return plat::S_FALSE;
}

plat::HRESULT GradeLibraryList::FindGradeFile(const char16_t* fileText, const char16_t* grade, int kind,
                                              std::u16string& out) {
    out.clear();
    GradeLibraryInfo library;
    if (kind != 1 || !grade || !IsPlainName(grade) || GetLibraryInfo(kLibrariesAll, fileText, library) != plat::S_OK)
        return plat::S_FALSE;
    const std::filesystem::path folder = librariesFolder_ / plat::ToUtf8(library.name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code inner;
        if (it->path().extension() != ".grd" || !it->is_regular_file(inner)) continue;
        if (plat::EqualsNoCase(plat::FromUtf8(it->path().stem().string()), grade)) {
            out = plat::FromUtf8(it->path().string());
            return plat::S_OK;
        }
    }
    return plat::S_FALSE;
}

std::string GradeLibraryList::Signature(const std::u16string& settingsFolder, const std::vector<std::u16string>& names) {
    std::vector<std::string> entries;
    for (const std::u16string& name : names) {
        std::error_code ec;
        const std::filesystem::path folder = plat::FromU16(settingsFolder) / plat::FromU16(name);
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            struct stat info{};
            if (::stat(entry.path().c_str(), &info) != 0) continue;
            entries.push_back(entry.path().string() + '\t' + std::to_string(info.st_size) + '\t' +
                              std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) +
                              '\t' + std::to_string(info.st_ino));
        }
    }
    std::sort(entries.begin(), entries.end());
    std::string signature;
    for (const std::string& e : entries) signature += e + '\n';
    return signature;
}
