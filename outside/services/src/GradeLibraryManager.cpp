// The grade-library manager and the installation of the shipped library.
#include "GradeLibraryManager.h"
#include "GradeLibraryCsv.h"
#include "ShippedGradeLibrary.h"
#include "common/SharedNames.h"
#include "ShippedStandardLibrary.h"
#include "common/Folders.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "GenericEvent.h"
#include <algorithm>
#include <vector>

namespace {
// Puts the shipped libraries in place, hands out the library lists, and turns library names into
// folders for the CSV export and import. The first request for the grade list or for a library's
// folder runs the installation once per manager. Alert texts are kept among the named settings,
// not in the record files: a record path is reduced to a short key, and reading, writing and
// moving a text go through that key. Export and import pass callbacks to the CSV code, so texts
// travel with the records under the same rules.
std::u16string NativeSettingsFolder(const std::u16string& folder) {
    return plat::ToU16(plat::NativePath(folder.empty() ? GetSettingsDirectory() : folder));
}
}  // namespace

// Both lists are built from settingsFolder_ and context_, which the class declares ahead of them
// and so initialises first. Declaring a list earlier would build it from an unset folder.
GradeLibraryManager::GradeLibraryManager(ServiceContextPtr context, std::u16string settingsFolder)
    : ServiceObject(kQelGradeLibraryManagerId), context_(std::move(context)),
      settingsFolder_(NativeSettingsFolder(settingsFolder)),
      list_(new GradeLibraryList(context_, plat::FromU16(settingsFolder_))),
      standards_(new GradeLibraryList(context_, plat::FromU16(settingsFolder_), true)) {}

// Gives up only the manager's own references, so a list a caller still holds outlives the manager.
GradeLibraryManager::~GradeLibraryManager() {
    list_->Release();
    standards_->Release();
}

// A null manager fails the cast as a foreign one does, and both get the installation's settings
// folder.
std::u16string GradeLibraryManager::SettingsFolderOf(QelGradeLibraryManager* manager) {
    if (auto* own = dynamic_cast<GradeLibraryManager*>(manager)) return own->SettingsFolder();
    return NativeSettingsFolder({});
}

// Runs inside call_once and returns no result. A failure is therefore reported rather than
// returned, and this manager does not try again after it.
void GradeLibraryManager::InstallShippedLibrary() {
    std::string error;
    const std::filesystem::path settings = plat::FromU16(settingsFolder_);
    const std::filesystem::path libraries = settings / plat::ToUtf8(names::kGradeLibraryFolder);
    const std::filesystem::path old = settings / plat::ToUtf8(names::kOldGradeLibraryFolder);
    std::error_code ec;
    // An installation from before the libraries had their own folder: moved once, the shipped
    // library under its new name.
    if (!std::filesystem::exists(libraries, ec) && std::filesystem::is_directory(old, ec)) {
        std::filesystem::rename(old, libraries, ec);
        // Looked up below the new folder, because by now the rename has carried the old library's
        // folder along.
        const std::filesystem::path shipped = libraries / plat::ToUtf8(ShippedGradeLibrary::kFolderName);
        const std::filesystem::path oldShipped = libraries / plat::ToUtf8(ShippedGradeLibrary::kOldFolderName);
        // The second rename waits for the first to succeed and never replaces a folder that
        // already has the new name.
        if (!ec && !std::filesystem::exists(shipped, ec) && std::filesystem::is_directory(oldShipped, ec))
            std::filesystem::rename(oldShipped, shipped, ec);
        if (ec) error = old.string() + ": " + ec.message();
    }
    // The library editor lists the calibration standards as well.
    if (error.empty() && ShippedGradeLibrary::InstallIfMissing(libraries, error) &&
        ShippedStandardLibrary::InstallIfMissing(settings, error))
        return;
    // Reached when the move or either installation failed; error holds the first failure, since
    // each later step is skipped after one.
    if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
        reporter->ReportError(-1, plat::FromUtf8("The shipped grade library could not be installed: " + error).c_str(),
                              kSeverityError, kQelGradeLibraryManagerId, 0);
}

plat::HRESULT GradeLibraryManager::GetGradeLibraries(QelGradeLibraryList** out) {
    if (!out) return plat::E_POINTER;
    std::call_once(installed_, &GradeLibraryManager::InstallShippedLibrary, this);
    // This reference belongs to the caller, who must release it.
    list_->AddRef();
    *out = list_;
    return plat::S_OK;
}

plat::HRESULT GradeLibraryManager::GetStandardLibraryList(QelGradeLibraryList** out) {
    if (!out) return plat::E_POINTER;
    standards_->AddRef();
    *out = standards_;
    return plat::S_OK;
}

// The name is checked before the installation, so an unusable name touches nothing on disk. The
// result is a path only: whether the folder exists is left to the caller.
std::filesystem::path GradeLibraryManager::LibraryFolder(const char16_t* library) {
    const std::u16string name = GradeLibraryList::LibraryName(library ? library : u"");
    if (name.empty()) return {};
    std::call_once(installed_, &GradeLibraryManager::InstallShippedLibrary, this);
    return list_->Folder() / plat::FromU16(name);
}

// The callback hears only of a failed export. Unusable arguments return E_INVALIDARG without an
// event.
plat::HRESULT GradeLibraryManager::ExportGradeLibrary(int, const char16_t* library, const char16_t* csvPath, int, int,
                                                      void* sink, QelGradeManagerCallback callback) {
    const std::filesystem::path folder = LibraryFolder(library);
    if (folder.empty() || !csvPath || !*csvPath) return plat::E_INVALIDARG;
    std::u16string error;
    const bool written = GradeLibraryCsv::Export(
        folder, plat::NativePath(csvPath),
        [this](const std::u16string& path) {
            // The result code is ignored: a record without a readable alert text is exported with
            // an empty one.
            std::u16string text;
            GetGradeAlertText(path.c_str(), text);
            return text;
        },
        error);
    if (written) return plat::S_OK;
    if (callback) {
        // Adopt takes over the reference from new, so the event is released at the end of this
        // block. A callback that keeps it needs a reference of its own.
        auto result = QelPtr<GenericEvent>::Adopt(new GenericEvent(u"GradeLibraryExport"));
        result->SetProperty(u"HRESULT", plat::Variant::FromInt(plat::E_FAIL));
        result->SetProperty(u"ERR_CONTEXT", plat::Variant::FromString(csvPath));
        result->SetProperty(u"ERR_MSG", plat::Variant::FromString(error));
        callback(sink, kCallbackError, result.Get());
    }
    return plat::E_FAIL;
}

plat::HRESULT GradeLibraryManager::ImportGradeLibrary(const char16_t* libraryFolder, const char16_t* csvPath, int,
                                                      std::u16string& summary, void* sink,
                                                      QelGradeManagerCallback callback) {
    summary.clear();
    const std::filesystem::path folder = LibraryFolder(libraryFolder);
    if (folder.empty() || !csvPath || !*csvPath) return plat::E_INVALIDARG;
    GradeLibraryCsv::Report report;
    const plat::HRESULT hr = GradeLibraryCsv::Import(
        folder, plat::NativePath(csvPath),
        [this](const std::u16string& path, const std::u16string& text) { SetGradeAlertText(path.c_str(), text.c_str()); },
        sink, callback, report);
    // Imported count first, then skipped: 12 records taken and 3 passed over give "12 3". It is
    // filled in after a failed import too, and stays empty only when the arguments are refused.
    summary = plat::Format(u"%d %d", report.imported, report.skipped);
    return hr;
}

// Makes different spellings of one path equal: "C:\Data\\Lib\A.grd" becomes "c:/data/lib/a.grd".
std::u16string GradeLibraryManager::PathAlertKey(std::u16string_view path) {
    std::u16string key;
    for (char16_t c : path) {
        if (c == u'\\') c = u'/';
        if (c == u'/' && !key.empty() && key.back() == u'/') continue;
        key += c;
    }
    return plat::ToLower(plat::Trim(key));
}

std::u16string GradeLibraryManager::AlertKey(std::u16string_view path) {
    std::u16string whole = PathAlertKey(path);
    // The path is lower case by now, so ".GRD" is cut as well. A text that is nothing but ".grd"
    // stays whole.
    if (whole.size() > 4 && whole.compare(whole.size() - 4, 4, u".grd") == 0) whole.resize(whole.size() - 4);
    // The last three parts: the libraries' folder, the library, the grade.
    std::vector<std::u16string> parts;
    for (std::size_t start = 0; start <= whole.size();) {
        // Without a further "/" find gives npos, which min turns into the text's length; start
        // then passes the end and the loop stops.
        const std::size_t end = std::min(whole.find(u'/', start), whole.size());
        if (end > start) parts.push_back(whole.substr(start, end - start));
        start = end + 1;
    }
    std::u16string key;
    // "c:/data/lib/standard/aisi 316" has five parts, so joining starts at index 2 and gives
    // "lib/standard/aisi 316". With three parts or fewer all are kept.
    for (std::size_t i = parts.size() > 3 ? parts.size() - 3 : 0; i < parts.size(); ++i)
        key += (key.empty() ? u"" : u"/") + parts[i];
    return key;
}

// A grade without a text is no failure: the result is S_OK with out empty.
plat::HRESULT GradeLibraryManager::GetGradeAlertText(const char16_t* gradeKey, std::u16string& out) {
    out.clear();
    if (!gradeKey || AlertKey(gradeKey).empty()) return plat::E_INVALIDARG;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    const std::u16string key = AlertKey(gradeKey);
    system->GetSettingWString(kAlertSection, kAlertProfile, key.c_str(), out);
    if (!out.empty()) return plat::S_OK;
    // A text stored under the record's whole path moves to its grade's key when first read.
    const std::u16string old = PathAlertKey(gradeKey);
    if (old == key) return plat::S_OK;
    system->GetSettingWString(kAlertSection, kAlertProfile, old.c_str(), out);
    // The old entry is deleted only once the new one is stored, so a failed write loses nothing
    // and the move is tried again on the next read.
    if (!out.empty() && plat::Succeeded(system->SetSettingWString(kAlertSection, kAlertProfile, key.c_str(), out.c_str())))
        system->DeleteSetting(kAlertProfile, kAlertSection, old.c_str());
    return plat::S_OK;
}

// A null or empty text deletes the entry instead of storing an empty one.
plat::HRESULT GradeLibraryManager::SetGradeAlertText(const char16_t* gradeKey, const char16_t* text) {
    if (!gradeKey || AlertKey(gradeKey).empty()) return plat::E_INVALIDARG;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    const std::u16string key = AlertKey(gradeKey);
    if (!text || !*text) {
        // An earlier installation's text of the record must not come back on the next read.
        if (const std::u16string old = PathAlertKey(gradeKey); old != key)
            system->DeleteSetting(kAlertProfile, kAlertSection, old.c_str());
        const plat::HRESULT hr = system->DeleteSetting(kAlertProfile, kAlertSection, key.c_str());
        return FAILED(hr) ? hr : plat::S_OK;
    }
    return system->SetSettingWString(kAlertSection, kAlertProfile, key.c_str(), text);
}

plat::HRESULT GradeLibraryManager::MoveGradeAlertText(const char16_t* fromKey, const char16_t* toKey) {
    std::u16string text;
    // Reading through GetGradeAlertText also finds a text still stored under the whole path.
    if (const plat::HRESULT hr = GetGradeAlertText(fromKey, text); FAILED(hr)) return hr;
    if (!toKey || AlertKey(toKey).empty()) return plat::E_INVALIDARG;
    // Two paths can share a key, for example after the settings folder moved. Going on would store
    // the text and then delete it again.
    if (AlertKey(fromKey) == AlertKey(toKey)) return plat::S_OK;
    // The target must not keep a text that belonged to another grade, so moving nothing clears it.
    if (text.empty()) return SetGradeAlertText(toKey, u"");
    // Written before the source is cleared: if this fails, the text is still at its old key.
    if (const plat::HRESULT hr = SetGradeAlertText(toKey, text.c_str()); FAILED(hr)) return hr;
    return SetGradeAlertText(fromKey, u"");
}
