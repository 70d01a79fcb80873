// The grade-library folders and which of them are in use.
#include "GradeLibraryList.h"
#include "GradeLibraryCsv.h"
#include "ShippedGradeLibrary.h"
#include "common/SharedNames.h"
#include <algorithm>
#include <sys/stat.h>
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>

// Lists the grade-library folders under one libraries folder, works out which are in use, and
// turns library and record names into file paths. Caller text passes through LibraryName and
// IsPlainName before it becomes part of a path, so a name cannot climb out of the libraries
// folder. The use state is read afresh on every call from two sources: the disabled list of the
// system settings and the check values of the current mode. Listing is not read-only: GetEntries
// finishes pending swaps and creates user folders, and GetRecordFiles writes back missing factory
// records. The standards flag picks the other folder and turns off the factory, user and chosen
// handling.
GradeLibraryList::GradeLibraryList(ServiceContextPtr context, std::filesystem::path settingsFolder, bool standards)
    : ServiceObject(kClassId), context_(std::move(context)),
      librariesFolder_(std::move(settingsFolder) /
                       plat::ToUtf8(standards ? names::kStandardLibraryFolder : names::kGradeLibraryFolder)),
      standards_(standards) {}

// Cuts at each ";" and drops pieces that are empty after trimming, so " A ;;B;" gives "A" and "B",
// and an empty text gives no names.
std::vector<std::u16string> GradeLibraryList::SplitNames(std::u16string_view text) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string name = plat::Trim(text.substr(start, end - start));
        if (!name.empty()) names.push_back(std::move(name));
        // When no ";" is left, end is the text size, so start becomes size + 1 and the loop ends.
        // The "<=" above lets an empty last piece through, which the trim test then drops.
        start = end + 1;
    }
    return names;
}

// Accepts only a single path component. ".." is refused anywhere in the name, so "a..b" fails too,
// while single dots as in "a.b" or ".a" pass.
bool GradeLibraryList::IsPlainName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"/\\") == std::u16string_view::npos && name.find(u"..") == std::u16string_view::npos;
}

// Without a system object the text stays empty, which disables nothing.
std::vector<std::u16string> GradeLibraryList::DisabledNames() {
    std::u16string text;
    if (auto system = context_->Get<QelSystem>(kQelSystemId))
        system->GetSettingString(text, kDisabledProfile, kDisabledSection, kDisabledKey, u"");
    return SplitNames(text);
}

// Fills out with "folder/name" texts and returns their count; an unknown kind or selection gives
// an empty list and 0. A missing libraries folder also gives 0, as the error code ends the loop
// before its first pass.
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
        // Stops at the first regular file ending in ".grd". The comparison is case-sensitive, so a
        // folder holding only "X.GRD" does not count as a library here.
        for (std::filesystem::directory_iterator f(it->path(), inner), fend; !inner && f != fend && !hasRecord;
             f.increment(inner))
            hasRecord = f->path().extension() == ".grd" && f->is_regular_file(inner);
        if (hasRecord) folders.push_back(name);
    }
    if (selection == kLibrariesInUse) {
        std::vector<std::u16string> disabled = DisabledNames();
        if (!standards_)
            for (std::u16string& name : UncheckedNames()) disabled.push_back(std::move(name));
        // Both sources hold bare folder names, so the filter must run before the folder prefix is
        // added below. Case is ignored: a disabled "user1" removes the folder "User1".
        std::erase_if(folders, [&](const std::u16string& name) {
            return std::any_of(disabled.begin(), disabled.end(),
                               [&](const std::u16string& d) { return plat::EqualsNoCase(d, name); });
        });
    }
    // Directory order is unspecified; sorting keeps the positions steady, and GetLibraryInfo hands
    // them out as its index.
    std::sort(folders.begin(), folders.end());
    for (const std::u16string& name : folders)
        out.push_back(std::u16string(names::kGradeLibraryFolder) + u"/" + name);
    return static_cast<int>(out.size());
}

// Looks the text up in the list that GetLibraryNames builds for the same selection, so it must be
// the whole "folder/name" text, in any case. On no match, or a null text, out is left at its
// defaults and the result is S_FALSE.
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
        // The position within this selection only: with libraries A, B and C and B disabled, C has
        // index 2 among all libraries but 1 among those in use.
        out.index = static_cast<int>(i);
        return plat::S_OK;
    }
    return plat::S_FALSE;
}

// Finds a grade's record by file stem, ignoring case, and returns the path as spelt on disk.
// Libraries not in use are searched too, since the lookup runs over kLibrariesAll. On S_FALSE out
// is empty.
plat::HRESULT GradeLibraryList::FindGradeFile(const char16_t* fileText, const char16_t* grade, int kind,
                                              std::u16string& out) {
    out.clear();
    GradeLibraryInfo library;
    if (kind != 1 || !grade || !IsPlainName(grade) || GetLibraryInfo(kLibrariesAll, fileText, library) != plat::S_OK)
        return plat::S_FALSE;
    // Uses the name found on disk and not the caller's text, so a difference in case still opens
    // the right folder on a case-sensitive file system.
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

// Builds a text that changes when a file in one of the folders is added, removed, renamed or
// rewritten; callers compare two of them for equality. The names are relative to the settings
// folder, in the "folder/name" form GetLibraryNames gives.
std::string GradeLibraryList::Signature(const std::u16string& settingsFolder, const std::vector<std::u16string>& names) {
    std::vector<std::string> entries;
    for (const std::u16string& name : names) {
        std::error_code ec;
        const std::filesystem::path folder = plat::FromU16(settingsFolder) / plat::FromU16(name);
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            struct stat info{};
            if (::stat(entry.path().c_str(), &info) != 0) continue;
            // The inode is included because a file replaced by another of the same size and time
            // would otherwise look unchanged.
            entries.push_back(entry.path().string() + '\t' + std::to_string(info.st_size) + '\t' +
                              std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) +
                              '\t' + std::to_string(info.st_ino));
        }
    }
    // The same files can be enumerated in a different order, so without the sort equal contents
    // could give different signatures.
    std::sort(entries.begin(), entries.end());
    std::string signature;
    for (const std::string& e : entries) signature += e + '\n';
    return signature;
}

// Reduces a library path or bare name to its last component: "a/b/User1/" loses its trailing
// slash, then everything up to the last one, leaving "User1". The slashes must go first, or the
// cut would leave nothing. An empty result means the text names no library.
std::u16string GradeLibraryList::LibraryName(std::u16string_view library) {
    std::u16string text = plat::Trim(library);
    while (!text.empty() && (text.back() == u'/' || text.back() == u'\\')) text.pop_back();
    const std::size_t cut = text.find_last_of(u"/\\");
    if (cut != std::u16string::npos) text.erase(0, cut + 1);
    return IsPlainName(text) ? text : std::u16string();
}

// The folder name of user library index, taken from the current mode. With no mode, or a setting
// that is not a plain name, it is "User" and the number, so the result is never empty and can be
// joined to a path directly.
std::u16string GradeLibraryList::UserLibraryName(int index) {
    const std::u16string fallback = plat::Format(u"User%i", index);
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMode> mode;
    if (!modes || plat::Failed(modes->GetCurrentMode(mode.Out())) || !mode) return fallback;
    const std::u16string key = plat::Format(kUserNameKey, index);
    const std::u16string name =
        LibraryName(mode->GetSettingText(kUserNameProfile, kUserNameSection, key.c_str(), fallback.c_str()));
    return name.empty() ? fallback : name;
}

// Folder names whose check value in the current mode is 0. Slot 0 is the key "Standard" and stands
// for the factory library; the slots from 1 up to kUserLibraries go through UserLibraryName, so a
// renamed user library is reported under its real folder name.
std::vector<std::u16string> GradeLibraryList::UncheckedNames() {
    std::vector<std::u16string> out;
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMode> mode;
    if (!modes || plat::Failed(modes->GetCurrentMode(mode.Out())) || !mode) return out;
    for (int i = 0; i <= kUserLibraries; ++i) {
        const std::u16string key = i == 0 ? std::u16string(u"Standard") : plat::Format(u"User%i", i);
        plat::Variant value;
        value.vt = plat::VT_I4;
        // Checked unless told otherwise: a key that is missing or holds another type leaves the
        // library in use.
        int checked = 1;
        if (plat::Succeeded(mode->GetSectionValue(kUserNameSection, key.c_str(), &value)) && value.vt == plat::VT_I4)
            checked = value.lVal;
        if (checked == 0) out.push_back(i == 0 ? std::u16string(ShippedGradeLibrary::kFolderName) : UserLibraryName(i));
    }
    return out;
}

// Rebuilds the full list in a fixed order: factory library, user libraries by number, then the
// other folders by name. Only kLibrariesAll is served; the use state is told by each entry's
// chosen flag instead of by leaving entries out.
int GradeLibraryList::GetEntries(std::vector<GradeLibraryEntry>& out, int selection, int kind) {
    out.clear();
    if (selection != kLibrariesAll || kind != kAlloyGradeLibraries) return 0;
    std::error_code ec;
    std::filesystem::create_directories(librariesFolder_, ec);
    // A library whose import swap a kill cut short is whole again before anything is made empty.
    GradeLibraryCsv::RecoverSwaps(librariesFolder_);
    std::vector<std::u16string> leftOut = standards_ ? std::vector<std::u16string>() : DisabledNames();
    if (!standards_)
        for (std::u16string& name : UncheckedNames()) leftOut.push_back(std::move(name));
    auto add = [&](const std::u16string& name, int entryKind) {
        GradeLibraryEntry e;
        e.folder = plat::ToU16((librariesFolder_ / plat::ToUtf8(name)).string());
        e.displayName = name;
        e.path = std::u16string(standards_ ? names::kStandardLibraryFolder : names::kGradeLibraryFolder) + u"/" + name;
        // Taken before the push, so the id equals the entry's position in out.
        e.id = static_cast<int>(out.size());
        // A library is chosen unless left out, records or not (an empty one matches nothing).
        e.chosen = !standards_ && std::none_of(leftOut.begin(), leftOut.end(), [&](const std::u16string& n) {
            return plat::EqualsNoCase(n, name);
        });
        e.kind = entryKind;
        out.push_back(std::move(e));
    };
    std::vector<std::u16string> listed;
    if (!standards_) {
        // The factory library first, then the user libraries, made empty when missing.
        add(ShippedGradeLibrary::kFolderName, kFactoryLibrary);
        listed.push_back(ShippedGradeLibrary::kFolderName);
        for (int i = 1; i <= kUserLibraries; ++i) {
            const std::u16string name = UserLibraryName(i);
            // An existing folder is left as it is. A failure does not stop the listing, and the
            // entry is added either way.
            std::filesystem::create_directories(librariesFolder_ / plat::ToUtf8(name), ec);
            add(name, kUserLibrary);
            listed.push_back(name);
        }
    }
    std::vector<std::u16string> others;
    for (std::filesystem::directory_iterator it(librariesFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string name = plat::FromUtf8(it->path().filename().string());
        std::error_code inner;
        // Names starting with a dot are passed over, though IsPlainName allows them. IsPlainName
        // must come first, as it rules out the empty name on which front() would be undefined.
        if (!IsPlainName(name) || name.front() == u'.' || !it->is_directory(inner)) continue;
        // Factory and user folders already have their entries; without this test they would appear
        // a second time as other libraries.
        if (std::none_of(listed.begin(), listed.end(), [&](const std::u16string& n) { return plat::EqualsNoCase(n, name); }))
            others.push_back(name);
    }
    std::sort(others.begin(), others.end(),
              [](const std::u16string& a, const std::u16string& b) { return plat::CompareNoCase(a, b) < 0; });
    for (const std::u16string& name : others) add(name, 0);
    return static_cast<int>(out.size());
}

// Takes a path or a bare name, since LibraryName reduces both. A standards list has no factory
// library.
bool GradeLibraryList::IsFactoryLibrary(const char16_t* library) {
    return !standards_ && library && plat::EqualsNoCase(LibraryName(library), ShippedGradeLibrary::kFolderName);
}

// Writes only the shipped grades that have no record in the folder, so edited records keep their
// values. Stems are compared without case, so a record whose name differs only in case counts as
// present.
void GradeLibraryList::RestoreFactoryRecords(const std::filesystem::path& folder) {
    std::vector<std::u16string> present;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".grd") present.push_back(plat::ToU16(it->path().stem()));
    std::vector<ShippedGradeLibrary::Grade> missing;
    for (const ShippedGradeLibrary::Grade& grade : ShippedGradeLibrary::Grades())
        if (std::none_of(present.begin(), present.end(),
                         [&](const std::u16string& name) { return plat::EqualsNoCase(name, grade.name); }))
            missing.push_back(grade);
    std::string error;
    if (!missing.empty()) ShippedGradeLibrary::WriteRecords(folder, missing, error);
}

// Lists the record paths of one library, sorted without case. The kind must match the flavour of
// this object, grade or standard records; otherwise the list is empty.
int GradeLibraryList::GetRecordFiles(int selection, const char16_t* library, int kind, std::vector<std::u16string>& out) {
    out.clear();
    const std::u16string name = LibraryName(library ? library : u"");
    if (selection != 0 || name.empty() || kind != (standards_ ? kStandardRecordFiles : kGradeRecordFiles)) return 0;
    const std::filesystem::path folder = librariesFolder_ / plat::ToUtf8(name);
    std::error_code ec;
    // A reverted factory record is one whose file was removed: it comes back pristine.
    if (IsFactoryLibrary(name.c_str()) && std::filesystem::is_directory(folder, ec)) RestoreFactoryRecords(folder);
    const std::string extension = plat::ToUtf8(Extension());
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code inner;
        if (it->path().extension() == extension && it->is_regular_file(inner))
            out.push_back(plat::ToU16(it->path().string()));
    }
    std::sort(out.begin(), out.end(),
              [](const std::u16string& a, const std::u16string& b) { return plat::CompareNoCase(a, b) < 0; });
    return static_cast<int>(out.size());
}

// True when a record in the factory folder differs from its shipped grade, is not a shipped grade,
// or cannot be read. Records of other libraries and files that do not exist give false.
bool GradeLibraryList::IsModifiedRecord(const char16_t* path) {
    if (standards_ || !path) return false;
    const std::filesystem::path file = plat::FromU16(path);
    const std::u16string library = plat::ToU16(file.parent_path().filename().string());
    const std::u16string name = plat::ToU16(file.stem().string());
    std::error_code ec;
    // The folder is matched by its text, ignoring case, so the path must be spelt from the same
    // root as librariesFolder_; the paths GetRecordFiles and GetRecordPath return are.
    if (!plat::EqualsNoCase(library, ShippedGradeLibrary::kFolderName) ||
        !plat::EqualsNoCase(plat::ToU16(file.parent_path().parent_path().string()), plat::ToU16(librariesFolder_.string())) ||
        !std::filesystem::is_regular_file(file, ec))
        return false;
    const auto& grades = ShippedGradeLibrary::Grades();
    const auto shipped = std::find_if(grades.begin(), grades.end(),
                                      [&](const ShippedGradeLibrary::Grade& g) { return plat::EqualsNoCase(g.name, name); });
    if (shipped == grades.end()) return true;  // added to the factory library
    CDataFile record(CDataFile::kGrade, 0, path);
    record.OpenRead();
    const bool read = record.Load();
    record.Close();
    if (!read) return true;
    // Filled in memory from the shipped grade and never loaded or saved here; the shared path does
    // not touch the file.
    CDataFile pristine(CDataFile::kGrade, 0, path);
    ShippedGradeLibrary::FillRecord(*shipped, pristine);
    // The values only: a record saved again unchanged is not modified.
    for (int z = 0; z < CDataFile::kElementSlots; ++z)
        if (record.GetFirstValue(z) != pristine.GetFirstValue(z) || record.GetSecondValue(z) != pristine.GetSecondValue(z))
            return true;
    // Beams count from 1 up to and including kBeams, unlike the element slots above, which count
    // from 0.
    for (int b = 1; b <= CDataFile::kBeams; ++b)
        if (record.GetMinTestTime(b) != pristine.GetMinTestTime(b) || record.GetMaxTestTime(b) != pristine.GetMaxTestTime(b))
            return true;
    return record.GetOptionBits() != pristine.GetOptionBits() || record.GetOptionFlag() != pristine.GetOptionFlag() ||
           record.GetGradeReal() != pristine.GetGradeReal();
}

// Only composes the path; neither folder nor file has to exist. An empty text means the library or
// record name was refused.
std::u16string GradeLibraryList::GetRecordPath(const char16_t* library, const char16_t* name, int) {
    const std::u16string folder = LibraryName(library ? library : u"");
    const std::u16string record = plat::Trim(name ? name : u"");
    if (folder.empty() || !IsPlainName(record)) return {};
    return plat::ToU16((librariesFolder_ / plat::ToUtf8(folder) / plat::ToUtf8(record + Extension())).string());
}

// Maps a record name to an existing file whose name may differ in case. The exact spelling wins,
// then the first match in directory order; with neither, the composed path comes back, so a
// non-empty result does not prove that the file exists.
std::u16string GradeLibraryList::ResolveRecordPath(const char16_t* library, const char16_t* name, int kind) {
    const std::u16string exact = GetRecordPath(library, name, kind);
    if (exact.empty()) return {};
    const std::filesystem::path wanted = plat::FromU16(exact);
    std::error_code ec;
    if (std::filesystem::exists(wanted, ec)) return exact;
    for (std::filesystem::directory_iterator it(wanted.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (plat::EqualsNoCase(plat::ToU16(it->path().filename().string()), plat::ToU16(wanted.filename().string())))
            return plat::ToU16(it->path().string());
    return exact;
}
