// The system service's export engine: the template set, export runs, deletion of a day's results
// and the automatic export of each stored result.
#include "CameraImageStore.h"
#include "common/Folders.h"
#include "ExportEngine.h"
#include "ExportWriter.h"
#include "GenericEvent.h"
#include "ResultStore.h"
#include "SqliteTransaction.h"
#include "SystemService.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelModeManager.h"
#include "platform/Text.h"
#include <map>

namespace {

// Writes stored results or spectra to files by the current template, for a range of days through
// RunExport or for one record through AutoExport, and deletes results by day. Each export copies
// the template's layout, fills an ExportRun and hands both to ExportWriter. exportMutex_ guards
// the creation of the template set and mutex_ the databases; grade compositions are collected
// before mutex_ is taken for writing. PathOf turns backslashes into slashes so that paths split
// into folders also where a backslash is an ordinary character.
std::filesystem::path PathOf(const std::u16string& text) {
    std::string path = plat::ToUtf8(text);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace

QelPtr<ExportTemplateSetObject> SystemService::ExportSet() {
    std::lock_guard lock(exportMutex_);
    if (!exportSet_) {
        // Held weakly so that the template set does not keep the context alive. Once the context
        // is gone, the callback returns an empty mode.
        std::weak_ptr<ServiceContext> context = context_;
        exportSet_ = QelPtr<ExportTemplateSetObject>::Adopt(new ExportTemplateSetObject(this, [context] {
            QelPtr<QelMode> mode;
            if (auto c = context.lock())
                if (auto modes = c->Get<QelModeManager>(kQelModeManagerId))
                    if (modes->GetCurrentMode(mode.Out()) != plat::S_OK) mode = {};
            return mode;
        }));
    }
    return exportSet_;
}

plat::HRESULT SystemService::GetExportTemplateSet(QelExportTemplateSet** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!IsDatabaseReady()) return QEL_E_NOT_RUNNING;
    QelPtr<ExportTemplateSetObject> set = ExportSet();
    // This reference belongs to the caller, who must release it; the local pointer gives up its
    // own on return.
    set->AddRef();
    *out = set.Get();
    return plat::S_OK;
}

// Supplies a value for exactly one setting, matched without regard to case, from the current mode.
// On false, out is left unchanged.
bool SystemService::DetectableElementsFallback(const char16_t* section, const char16_t* profile, const char16_t* key,
                                               std::u16string& out) {
    if (!section || !profile || !key || !plat::EqualsNoCase(section, u"General") ||
        !plat::EqualsNoCase(profile, u"User1") || !plat::EqualsNoCase(key, u"DetectableElements"))
        return false;
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMode> mode;
    if (!modes || modes->GetCurrentMode(mode.Out()) != plat::S_OK || !mode) return false;
    // The method's calibrated elements, "Ti;V;Cr;", as the setting's "Ti,V,Cr".
    std::u16string list;
    for (char16_t c : mode->GetModeString(12))
        if (c == u';' || c == u',') {
            // A comma is added only after an element, so leading and doubled separators vanish:
            // ";Ti; ;V;" becomes "Ti,V," and loses its last comma below.
            if (!list.empty() && list.back() != u',') list += u',';
        } else if (c != u' ') {
            list += c;
        }
    if (!list.empty() && list.back() == u',') list.pop_back();
    if (list.empty()) return false;
    out = list;
    return true;
}

void SystemService::PostExportProgress(int rows) {
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    // Progress is optional: without an event hub the export goes on unannounced.
    if (!hub) return;
    auto event = QelPtr<GenericEvent>::Adopt(new GenericEvent(kExportProgressEventId));
    event->SetProperty(kExportProgressState, plat::Variant::FromInt(2));
    event->SetProperty(kExportProgressCount, plat::Variant::FromInt(rows));
    hub->Post(event.Get(), 1, 0);
}

namespace {

// Levels in PPM by mode id (the mode's unit), asked once per mode.
ExportWriter::PpmMode PpmModes(const ServiceContextPtr& context) {
    // Shared so that copies of the returned function use one cache. It lasts only as long as they
    // do, so the next export asks for the units afresh.
    auto cache = std::make_shared<std::map<int, bool>>();
    return [context, cache](int modeId) {
        auto it = cache->find(modeId);
        if (it != cache->end()) return it->second;
        bool ppm = false;
        if (auto modes = context->Get<QelModeManager>(kQelModeManagerId)) {
            QelPtr<QelMode> mode;
            if (modes->GetMode(mode.Out(), modeId) == plat::S_OK && mode) ppm = mode->GetUnitIndex() == 1;
        }
        // A mode that could not be found is remembered as not PPM as well, and is not asked for
        // again during this run.
        return (*cache)[modeId] = ppm;
    };
}

// The compositions of the grades looked up before the results are locked: the grade lookup reads
// the system's settings, which takes the same lock, so a lookup while the rows are written would
// wait on itself.
ExportWriter::Nominal Nominals(const ServiceContextPtr& context, const std::vector<std::u16string>& grades) {
    auto table = std::make_shared<std::map<std::u16string, std::u16string>>();
    auto lookup = context->Get<QelLookupService>(kQelLookupServiceId);
    for (const std::u16string& grade : grades) {
        const QelGradeRecord* record = lookup ? lookup->FindGrade(grade.c_str()) : nullptr;
        // The text is copied, so the record pointer is not needed after this step. Grades without
        // a record get an empty composition from the function below.
        if (record) (*table)[grade] = record->nominalComposition;
    }
    return [table](const std::u16string& grade) {
        auto it = table->find(grade);
        return it == table->end() ? std::u16string() : it->second;
    };
}

} // namespace

std::function<std::u16string(const std::u16string&)> SystemService::NominalsFor(const ExportLayout& layout, const ExportRun& run) {
    // The lookup is skipped when the layout shows neither the nominal values nor a verdict; the
    // caller then gets an empty function.
    if (!layout.nominal && !layout.passFail) return {};
    std::vector<std::u16string> grades;
    {
        // Covers only the collecting of grade names and ends before Nominals runs. Callers must
        // not hold mutex_ themselves.
        std::lock_guard lock(mutex_);
        if (!EnsureResultsLocked() || !ExportWriter::MatchedGrades(results_, run, grades)) return {};
    }
    return Nominals(context_, grades);
}

plat::HRESULT SystemService::RunExport(QelExporter* job) {
    if (!job) return plat::E_POINTER;
    if (job->IsDeleteMode()) return DeleteResults(job);
    plat::BSTR path = nullptr;
    job->GetFilePath(&path);
    // The text is copied before the BSTR is freed in the next step; a null path becomes an empty
    // one and is refused.
    const std::u16string target = path ? path : u"";
    plat::SysFreeString(path);
    if (target.empty()) return plat::E_INVALIDARG;
    // A name without a folder would land wherever the program was started.
    if (!PathOf(target).is_absolute()) return QEL_E_EXPORT_NO_FOLDER;
    QelPtr<ExportTemplateObject> current = ExportSet()->Current();
    if (!current) return plat::E_FAIL;
    const ExportLayout layout = current->Layout();
    ExportRun run;
    run.file = PathOf(target);
    run.separator = job->GetSeparator();
    run.append = job->IsAppend();
    run.firstDay = job->GetStartDate();
    run.lastDay = job->GetEndDate();
    // The writer receives this while mutex_ is held, so PostExportProgress must not call anything
    // that takes that lock.
    const auto progress = [this](int rows) { PostExportProgress(rows); };
    const ExportWriter::PpmMode ppm = PpmModes(context_);
    // Spectra need no grade compositions, so this branch can lock at once.
    if (!job->IsDataExport()) {
        std::lock_guard lock(mutex_);
        if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
        return ExportWriter::WriteSpectra(results_, layout, run, progress);
    }
    // Has to stay above the lock, because NominalsFor takes mutex_ itself. The database is checked
    // again afterwards, since the lock was free in between.
    const ExportWriter::Nominal nominal = NominalsFor(layout, run);
    std::lock_guard lock(mutex_);
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ExportWriter::WriteResults(results_, layout, run, ppm, nominal, progress);
}

plat::HRESULT SystemService::DeleteResults(QelExporter* job) {
    if (!job) return plat::E_POINTER;
    const plat::SYSTEMTIME first = job->GetStartDate(), last = job->GetEndDate();
    char from[16], to[16];
    // The remainders limit the widths, so the text is ten characters, such as "2024-03-07", and
    // fits the buffer. The zero padding makes comparing as text the same as comparing by date.
    std::snprintf(from, sizeof from, "%04u-%02u-%02u", first.wYear % 10000u, first.wMonth % 100u, first.wDay % 100u);
    std::snprintf(to, sizeof to, "%04u-%02u-%02u", last.wYear % 10000u, last.wMonth % 100u, last.wDay % 100u);
    std::lock_guard lock(mutex_);
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    // One of the deletions below names CameraImages, and preparing it would fail if that table did
    // not exist yet.
    CameraImageStore::CreateSchema(results_);
    SqliteTransaction tx(results_);
    if (!tx.IsOpen()) return plat::E_FAIL;
    // The end is the start of the day after the last one. For a last day of 2024-03-07, a result
    // of "2024-03-07 10:15" is included, whereas a plain comparison with "2024-03-07" would leave
    // it out.
    const std::string day = "SELECT ID FROM AnalysisResults WHERE TestDate >= ?1 AND TestDate < date(?2, '+1 day')";
    // The order matters: the dependent rows are found through AnalysisResults, so that table comes
    // last. Emptied first, it would yield no ids and the other rows would stay behind.
    for (const std::string& sql :
         {"DELETE FROM ResultGroupMembers WHERE ResultID IN (" + day + ")",
          "DELETE FROM ResultAverageMembers WHERE ResultID IN (" + day + ")",
          "DELETE FROM ResultImages WHERE AnalysisID IN (" + day + ")",
          "DELETE FROM CameraImages WHERE AnalysisID IN (" + day + ")",
          "DELETE FROM ResultSpectra WHERE AnalysisID IN (" + day + ")",
          "DELETE FROM ElementResults WHERE AnalysisID IN (" + day + ")",
          std::string("DELETE FROM AnalysisResults WHERE TestDate >= ?1 AND TestDate < date(?2, '+1 day')")}) {
        auto st = results_.Prepare(sql);
        if (!st || !st.Bind(1, plat::FromUtf8(from)).Bind(2, plat::FromUtf8(to)).Run()) return plat::E_FAIL;
    }
    // Reached only when all seven deletions have succeeded.
    return tx.Commit() ? plat::S_OK : plat::E_FAIL;
}

// Returns nothing, so a missing template, name or folder just ends the call without an export.
void SystemService::AutoExport(int recordId) {
    QelPtr<ExportTemplateSetObject> set = ExportSet();
    if (!set->IsAutoExportEnabled()) return;
    QelPtr<ExportTemplateObject> current = set->Current();
    if (!current) return;
    plat::BSTR folder = nullptr, name = nullptr;
    current->GetAutoExportFolder(&folder);
    current->GetAutoExportFileName(&name);
    std::u16string file = folder ? folder : u"";
    const std::u16string fileName = name ? name : u"";
    plat::SysFreeString(folder);
    plat::SysFreeString(name);
    if (fileName.empty()) return;
    // No folder set: the profiles' export folder, never the program's working folder.
    if (file.empty()) file = GetProfilesFolder();
    if (file.empty()) return;
    // Either kind of slash counts as present; the backslash added here is turned round by PathOf.
    if (!file.empty() && file.back() != u'\\' && file.back() != u'/') file += u'\\';
    file += fileName;
    ExportRun run;
    run.file = PathOf(file);
    // Records arrive one at a time and are added to the same file. The record id selects the
    // result, so no days are set.
    run.append = true;
    run.resultId = recordId;
    if (!run.file.is_absolute()) return;
    // The error is dropped on purpose: if the folder cannot be made, the run still goes on to the
    // writer.
    std::error_code ignored;
    std::filesystem::create_directories(run.file.parent_path(), ignored);
    int separator = 44;
    current->GetSeparator(&separator);
    // Tab (9) and semicolon (59) are accepted; another code, like the preset 44, gives a comma.
    run.separator = separator == 9 || separator == 59 ? static_cast<char16_t>(separator) : u',';
    const ExportLayout layout = current->Layout();
    const ExportWriter::PpmMode ppm = PpmModes(context_);
    // As in RunExport, this must come before mutex_ is taken.
    const ExportWriter::Nominal nominal = NominalsFor(layout, run);
    std::lock_guard lock(mutex_);
    if (EnsureResultsLocked()) ExportWriter::WriteResults(results_, layout, run, ppm, nominal, {});
}
