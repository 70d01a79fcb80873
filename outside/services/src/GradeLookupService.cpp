// Grade records by name from the libraries in use.
#include "GradeLookupService.h"
#include "GradeLibraryManager.h"
#include "calc/GradeMatch.h"
#include "common/Elements.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <charconv>

namespace {

// Answers lookups by grade name from an in-memory index that is checked against the disk on each
// lookup. FindGrade fetches the libraries in use and compares their names, folder and file
// signature with those of the last load; a difference rebuilds the index under the mutex. Records
// are only ever added to a store that is never emptied, while the name index is rebuilt to point
// into it. That is what keeps pointers handed out earlier valid across reloads.
constexpr double kBalanceMaximum = 99.99;

// to_chars ignores the locale, so the separator is a point everywhere: 16 gives "16.00". A value
// too long for the buffer gives an empty text.
std::u16string Fixed2(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return ec == std::errc() ? plat::FromUtf8(std::string_view(buffer, static_cast<std::size_t>(end - buffer)))
                             : std::u16string();
}

// The composition counts too, so an edited record is a new one and holders of the old pointer keep
// the old values.
bool SameRecord(const QelGradeRecord& a, const QelGradeRecord& b) {
    return a.name == b.name && a.library == b.library && a.filePath == b.filePath &&
           a.nominalComposition == b.nominalComposition;
}

}  // namespace

GradeLookupService::GradeLookupService(ServiceContextPtr context)
    : ServiceObject(kQelLookupServiceId), context_(std::move(context)) {}

std::u16string GradeLookupService::CompositionText(const std::vector<GradeElementRange>& ranges) {
    std::u16string text;
    for (const GradeElementRange& r : ranges) {
        if (!text.empty()) text += u"  ";
        text += ElementSymbol(r.atomicNumber, true);
        if (r.maximum >= kBalanceMaximum)
            text += u" Ост.";
        else
            text += u" " + Fixed2(r.minimum) + u"-" + Fixed2(r.maximum);
    }
    return text;
}

bool GradeLookupService::LibrariesInUse(std::vector<std::u16string>& names, std::u16string& folder) {
    names.clear();
    auto manager = context_->Get<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    if (!manager) return false;
    QelPtr<QelGradeLibraryList> list;
    if (plat::Failed(manager->GetGradeLibraries(list.Out())) || !list) return false;
    list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries);
    folder = GradeLibraryManager::SettingsFolderOf(manager.Get());
    return true;
}

// The caller must hold mutex_.
void GradeLookupService::LoadLocked(const std::vector<std::u16string>& names, const std::u16string& folder) {
    byName_.clear();
    names_ = names;
    folder_ = folder;
    // Taken before the records are read: a file changed during the reading makes the next
    // signature differ and so causes another load.
    signature_ = GradeLibraryList::Signature(folder, names);
    loaded_ = true;
    if (names.empty()) return;
    // The matcher's own reading of the records, so both know the same grades (the first record
    // of a name wins).
    const CGradeMatch match(folder, names, false, u"", u"", false);
    for (const CGradeMatch::Grade& grade : match.Grades()) {
        QelGradeRecord record{grade.name, grade.library,
                              plat::ToU16(plat::FromU16(folder) / plat::FromU16(grade.library) /
                                          (plat::ToUtf8(grade.name) + ".grd")),
                              CompositionText(grade.ranges)};
        const QelGradeRecord* kept = nullptr;
        // One path can have several records, one for each composition seen, so all of them are
        // compared before a new one is added.
        for (auto [it, end] = byPath_.equal_range(record.filePath); it != end && !kept; ++it)
            if (SameRecord(*it->second, record)) kept = it->second;
        if (!kept) {
            // A deque does not move its elements when it grows at the end; a vector here would
            // break the pointers already handed out.
            kept = &records_.emplace_back(std::move(record));
            byPath_.emplace(kept->filePath, kept);
        }
        // emplace leaves an existing entry alone, which makes the first record of a name win.
        byName_.emplace(plat::ToLower(kept->name), kept);
    }
}

const QelGradeRecord* GradeLookupService::FindGrade(const char16_t* name) {
    if (!name || !*name) return nullptr;
    std::vector<std::u16string> names;
    std::u16string folder;
    const bool available = LibrariesInUse(names, folder);
    // Locked only after the library manager has been asked, so the mutex is not held during calls
    // into other services.
    std::lock_guard lock(mutex_);
    if (!available) return nullptr;
    // A library taken into or out of use, and a record written since, count at once.
    if (!loaded_ || names != names_ || folder != folder_ || GradeLibraryList::Signature(folder, names) != signature_)
        LoadLocked(names, folder);
    auto it = byName_.find(plat::ToLower(name));
    return it == byName_.end() ? nullptr : it->second;
}

plat::HRESULT GradeLookupService::Reload() {
    std::vector<std::u16string> names;
    std::u16string folder;
    const bool available = LibrariesInUse(names, folder);
    std::lock_guard lock(mutex_);
    if (!available) {
        // Only the index is emptied; the records stay for those who hold them. With loaded_ false
        // the next successful lookup loads afresh.
        byName_.clear();
        loaded_ = false;
        return plat::E_FAIL;
    }
    LoadLocked(names, folder);
    return plat::S_OK;
}
