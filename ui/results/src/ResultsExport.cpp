// The data page's "Export Today": today's results into the normal export folder, no file dialog.
#include "common/FileOps.h"
#include "common/Folders.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "results/ExportHelper.h"
#include "results/ItemHelpers.h"
#include "results/Results.h"

// Exports the results of the current local day, asking only before it creates a missing folder or
// overwrites an existing file. One clock reading at the start gives both the file name and the
// date range, so a run across midnight stays on one day. Template, folder, file and field list are
// settled first, and the early returns all lie before the button is disabled. From there on
// success and failure both lead to the line that enables it again.
void CResults::OnExportToday() {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    QelSystem* system = context_.system;
    QelPtr<QelExportTemplateSet> set;
    if (system) system->GetExportTemplateSet(set.Out());
    if (!set) {
        ReportError(12, u"Could not get export engine", 1, nullptr, 0);
        return;
    }
    QelPtr<QelExportTemplate> current;
    set->GetCurrentTemplate(current.Out());
    if (!current) {
        ReportError(12, u"Could not get active export template", 1, nullptr, 0);
        return;
    }
    std::u16string folder;
    system->GetSettingWString(u"General", u"User1", u"ExportFilePath", folder);
    // Unset: the profiles' folder, as the export page shows it, never the working folder.
    if (folder.empty()) folder = exportconv::ProfilesFolderText();
    // Makes the folder text end in a separator however it was stored: D:\Out becomes D:\Out\,
    // while D:/Out/ stays as it is.
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    folder = common::PlatformPathText(folder);
    bool useSerial = false;
    GetProfileSettingBool(system, u"General", u"User1", u"Export.UseSNInFilename", useSerial);
    const std::u16string path =
        exportconv::InFolder(folder, exportconv::ExportFileName(false, exportconv::FileNameSerial(context_, useSerial), now));
    if (!FolderExists(folder)) {
        if (context_.Ask(this, plat::Format(context_.String(531).c_str(), (u" " + folder).c_str()), u"", plat::gui::MB_YESNO) !=
            plat::gui::IDYES)
            return;
        CreateFolderPath(folder);
    }
    if (FileExists(path) && context_.Ask(this, context_.String(360), u"", plat::gui::MB_YESNO) != plat::gui::IDYES)
        return;
    QelPtr<QelCollection> fields;
    current->GetExportedFields(fields.Out());
    int count = 0;
    if (fields) fields->GetCount(&count);
    // The count stays 0 when the template gives no collection, so this one test covers that case
    // and an empty list.
    if (count == 0) return;
    QelPtr<QelExporter> job = exportconv::CreateExporter(false);
    if (!job) return;
    job->SetDataExport(true);
    job->SetExportImage(false);
    job->SetDeleteMode(false);
    job->SetFilePath(path.c_str());
    job->SetSeparator(exportconv::ReadSeparator(context_));
    plat::SYSTEMTIME day = now;
    // Both ends of the range get midnight of the same day: 14:35:20 becomes 00:00:00. The file
    // name was built from the full time before.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    job->SetStartDate(day);
    job->SetEndDate(day);
    CK73Button* button = Button(kExportToday);
    button->setEnabled(false);
    auto status = [this](const std::u16string& text) {
        if (context_.mainDialog) context_.mainDialog->SetStatusText(text);
    };
    status(context_.String(394));
    const plat::HRESULT hr = system->RunExport(job.Get());
    // Only negative codes are failures; other success codes than S_OK also end in the finished
    // status.
    if (hr < 0) {
        const std::u16string text = exportconv::FailureText(hr);
        status(text);
        context_.Ask(this, text, u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
    } else {
        status(context_.String(393));
    }
    button->setEnabled(true);
}
