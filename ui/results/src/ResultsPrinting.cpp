// Data page: report printing of stored results, one result a page or several in columns, on the
// default printer through the hidden print table and spectrum view.
#include "common/Folders.h"
#include "results/ExportHelper.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "interfaces/QelCalCheckResult.h"
#include "pages/MainDialogLink.h"
#include "pages/SystemAccess.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/PainterDc.h"
#include "results/PrintSetup.h"
#include "results/Results.h"
#include <QImage>
#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace {


// A file of one print job in the temporary folder: its own name, so that nothing an earlier job
// left can print on this one, and gone before and after use.
class JobFile {
public:
    // The process id keeps two running programs apart and the counter keeps two files of one
    // program apart: the third file of process 4711 could be ImageOut-4711-3.jpg. The counter is
    // atomic, so parallel callers still get different numbers.
    explicit JobFile(const char16_t* stem, const char16_t* extension) {
        static std::atomic<int> counter{0};
        path_ = GetTempFilePath(plat::Format(u"%s-%d-%d%s", stem, static_cast<int>(getpid()), ++counter, extension));
        Remove();
    }
    ~JobFile() { Remove(); }
    // A copy would hold the same path, and whichever object died first would delete the file under
    // the other.
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;
    const std::u16string& Path() const { return path_; }
    std::optional<plat::gui::Image> Load() const;

private:
    void Remove() const {
        // The form with an error code does not throw. A file that is not there is the normal case
        // in the constructor, and the destructor must not let an exception out.
        std::error_code ignored;
        std::filesystem::remove(plat::NativePath(path_), ignored);
    }
    std::u16string path_;
};

// Gives nothing for a path that is missing, is a folder or holds no readable picture, so the
// report goes on without that image instead of failing.
std::optional<plat::gui::Image> LoadImageFile(const std::u16string& path) {
    const std::filesystem::path file = plat::NativePath(path);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) return std::nullopt;
    const QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return std::nullopt;
    return plat::gui::FromQImage(image);
}

std::optional<plat::gui::Image> JobFile::Load() const { return LoadImageFile(path_); }

template <typename T>
QelPtr<T> CreateResultObject(const char16_t* id) {
    QelObject* created = nullptr;
    if (CreateObjectById(id, &created) < 0 || !created) return {};
    // The casts are not checked at run time, so the id passed in must belong to the type T. The
    // object was made just above for this caller, hence Adopt, where PrepareReport uses Share for
    // a result that its own caller holds.
    return QelPtr<T>::Adopt(static_cast<T*>(static_cast<QelEvent*>(created)));
}

std::u16string FieldLabel(QelAnalysisResult& result, int index) {
    plat::BSTR text = nullptr;
    result.GetInfoFieldName(index, &text);
    // The text is copied into the label before the next line frees it, because the view only
    // points into it.
    std::u16string label(plat::BstrView(text));
    plat::SysFreeString(text);
    return label;
}

} // namespace

// One result's report and the job files it reads from.
struct CResults::PreparedReport {
    // The two drawing functions in here capture the page itself and paint from its hidden views. A
    // prepared report is therefore meant to be printed at once, while the page lives and before
    // another report is prepared.
    ReportContent content;
    // Null unless the image option asked for a camera picture. The file goes away together with
    // this struct.
    std::unique_ptr<JobFile> imageFile;
};

PrintOptions CResults::ReadPrintOptions() {
    PrintOptions o;
    QelSystem* system = context_.system;
    auto text = [system](const char16_t* key, std::u16string& out) {
        return system && system->GetSettingText(printopt::kSection, printopt::kProfile, key, out);
    };
    // Only the exact text "1" turns a part on. A missing key, "0" or "true" all leave it off.
    auto on = [&text](const char16_t* key) {
        std::u16string value;
        return text(key, value) && value == u"1";
    };
    o.title = on(u"Title");
    o.logo = on(u"Logo");
    o.result = on(u"Result");
    o.signature = on(u"Signature");
    o.testInfo = on(u"TestInfo");
    o.spectrum = on(u"Spectrum");
    o.image = on(u"Image");
    // Nothing turned on means everything is printed, which is also what empty settings give. With
    // only Logo at "1" just the logo prints; with all seven at "0" all seven parts print.
    if (!o.AnyOn()) o.title = o.logo = o.result = o.signature = o.testInfo = o.spectrum = o.image = true;
    text(u"TitleText", o.titleText);
    // Name and folder of the logo fall back separately, so a stored name can go with the default
    // folder and the other way round.
    if (!text(u"Logo_Filename", o.logoFilename)) o.logoFilename = printopt::kDefaultLogo;
    if (!text(u"Logo_FilePath", o.logoFilePath)) o.logoFilePath = exportconv::ProfilesFolderText();
    return o;
}

ReportTexts CResults::PrintTexts() const {
    // The strings are matched to the members by position alone, so the order here must follow the
    // order in ReportTexts.
    return ReportTexts{context_.String(506), context_.String(507), context_.String(508), context_.String(511),
                       context_.String(107), context_.String(512), context_.String(230)};
}

void CResults::SetStatus(const std::u16string& text) {
    if (MainDialogLink* dialog = MainDialog()) dialog->SetStatusText(text);
}

void CResults::ShowPrintError(const std::u16string& message, const std::u16string& printerName) {
    // Without a printer name the message has a single place to fill; with one, the other string
    // takes the message first and the printer second.
    const std::u16string text = printerName.empty()
                                    ? plat::Format(context_.String(130).c_str(), message.c_str())
                                    : plat::Format(context_.String(325).c_str(), message.c_str(), printerName.c_str());
    context_.Ask(this, text, u"", plat::gui::MB_OK);
}

// Goes through printer, job, document and first page in that order. Each failure shows its own
// message and returns null, which also releases a job already created. On success a page is open
// and printOptions_ is fresh, and PrepareReport depends on the latter.
std::unique_ptr<plat::gui::PrintJob> CResults::OpenPrintJob() {
    if (!context_.system) UpdatePage();
    SetStatus(u"");
    // Kept in a member because errors at the end of the job must name the printer it was opened
    // on, even if the default has changed since.
    printerName_ = plat::gui::PrintJob::DefaultPrinterName();
    if (printerName_.empty()) {
        ShowPrintError(context_.String(125), u"");
        return nullptr;
    }
    auto job = plat::gui::PrintJob::Create(printerName_);
    if (!job) {
        ShowPrintError(context_.String(129), printerName_);
        return nullptr;
    }
    if (!job->StartDoc(kPrintJobName)) {
        ShowPrintError(context_.String(126), printerName_);
        return nullptr;
    }
    if (!job->StartPage()) {
        ShowPrintError(context_.String(127), printerName_);
        return nullptr;
    }
    printOptions_ = ReadPrintOptions();
    return job;
}

// Fills the report from the given result or, without one, from the current entry of the list. If
// neither yields a result, the report still gets its serial line and drawing functions, but no
// mode line and no fields.
void CResults::PrepareReport(QelAnalysisResult* given, PreparedReport& out) {
    QelSystem* system = context_.system;
    ReportContent& content = out.content;
    const PrintOptions& options = printOptions_;
    QelPtr<QelAnalysisResult> result;
    if (given) {
        result = QelPtr<QelAnalysisResult>::Share(given);
    } else if (const ResultListEntry* entry = list_.Current(); entry && system) {
        result = CreateResultObject<QelAnalysisResult>(kQelAnalysisResultId);
        // A failed load drops the object, so a partly filled result is not printed.
        if (result && system->LoadResult(entry->id, result.Get()) < 0) result.Reset();
    }
    std::u16string displayName;
    // Passed on even when null: the hidden view serves one report after another and has to be told
    // about each.
    printView_->ShowResult(result.Get());
    if (result) {
        displayName = result->GetDisplayName();
        LoadResultSpectra(displayName, printSpectrum_);
        const int modeId = result->GetModeId();
        if (modeId == kModeCalCheck && system)
            if (auto reference = CreateResultObject<QelCalCheckResult>(kQelCalCheckResultId))
                if (system->LoadReferenceResult(displayName.c_str(), 0, reference.Get()))
                    printView_->ShowReferenceResult(reference.Get());
        if (modeId == kModeCalCheck) {
            // The on-screen keyboard's layout has its own text of the line.
            content.modeLine = context_.String(IsTouchPlatform() ? 499 : 227);
        } else {
            std::u16string name = result->GetModeName();
            QelPtr<QelMode> mode;
            // The name stored with the result comes first. The mode manager is asked for a label
            // only when that name is empty.
            if (name.empty() && context_.modeManager && context_.modeManager->GetModeEx(mode.Out(), modeId, -1) >= 0 && mode)
                name = mode->GetModeLabel();
            content.modeLine = context_.String(509) + u": " + name;
        }
        for (int i = 0; i < 16; ++i) {
            std::u16string label = plat::Trim(FieldLabel(*result.Get(), i));
            std::u16string value = plat::Trim(result->GetTestInfoValue(i));
            // A pair is kept when either half has text after trimming. Lot/A7, a blank pair and
            // Heat with no value give two entries, Lot and Heat.
            if (!label.empty() || !value.empty()) content.fields.emplace_back(std::move(label), std::move(value));
        }
    }
    std::u16string serial;
    if (system) system->GetAnalyzerSerialNumber(serial);
    content.serialLine = plat::Format(context_.String(510).c_str(), serial.c_str());
    content.hasDisplayName = !displayName.empty();
    // Called during printing, not here. The view must still show this result by then, so a report
    // has to be printed before the next one is prepared. The returned height tells the caller how
    // much room the table took.
    content.drawTable = [this](plat::gui::DeviceContext& dc, int top, int left, bool compact) {
        if (compact)
            printView_->BeginMultiPrint(top, left);
        else
            printView_->BeginPrint(top, left);
        // The size comes from the page's result widget. The lower limit of 1 keeps the rectangle
        // from being empty when that widget has no size yet.
        printView_->PaintTo(dc, plat::gui::Rect{0, 0, std::max(1, results_->width()), std::max(1, results_->height())});
        return printView_->GetTotalHeight();
    };
    if (options.logo) content.logo = LoadImageFile(options.logoFilePath + options.logoFilename);
    if (options.image && content.hasDisplayName && system) {
        out.imageFile = std::make_unique<JobFile>(u"ImageOut", u".jpg");
        CameraImageGeometry geometry;
        // Only S_OK counts here, so any other success code also leaves the image out. Picture and
        // geometry are set together.
        if (system->ExportResultImage(displayName.c_str(), out.imageFile->Path().c_str(), &geometry) == plat::S_OK) {
            content.image = out.imageFile->Load();
            content.geometry = geometry;
        }
    }
    // The bitmap is made when the report is drawn, because its height is known only then. The file
    // is local to the call: Load has the picture in memory before the file is deleted on return.
    content.spectrum = [this](int printedHeight) -> std::optional<plat::gui::Image> {
        const JobFile file(u"spectrum2", u".bmp");
        if (!printSpectrum_->SaveAsBitmap(file.Path(), printedHeight)) return std::nullopt;
        return file.Load();
    };
}

bool CResults::PrintResultReport(QelAnalysisResult* result) {
    std::unique_ptr<plat::gui::PrintJob> job = OpenPrintJob();
    if (!job) return false;
    PreparedReport prepared;
    // Must come after OpenPrintJob, which reads the options that decide what gets loaded here.
    PrepareReport(result, prepared);
    plat::gui::PrintJob* open = job.get();
    report::PrintFullPage(open->Dc(), printOptions_, prepared.content, PrintTexts(),
                          [open] { return open->EndPage() && open->StartPage(); });
    // Closes the last page, be it the first one from OpenPrintJob or a later one from the function
    // above.
    if (!job->EndPage()) {
        ShowPrintError(context_.String(127), printerName_);
        return false;
    }
    if (!job->EndDoc()) {
        ShowPrintError(context_.String(126), printerName_);
        return false;
    }
    SetStatus(context_.String(505));
    return true;
}

// Adds one result to a job that stays open between calls until EndMultiReport. False means that no
// job could be opened, and pageFull is then left untouched.
bool CResults::AddToMultiReport(QelAnalysisResult* result, bool& pageFull) {
    if (newJob_ || !multiJob_) {
        multiJob_ = OpenPrintJob();
        if (!multiJob_) return false;
        // Cleared only after a job was opened, so a failed attempt is tried again on the next
        // call.
        newJob_ = false;
        // The column layout starts from the text metrics of the opened job, so this has to be
        // repeated for each new job.
        compact_.Start(multiJob_->Dc().GetTextMetrics());
    }
    PreparedReport prepared;
    PrepareReport(result, prepared);
    pageFull = compact_.PrintBlock(multiJob_->Dc(), printOptions_, prepared.content, PrintTexts());
    return true;
}

void CResults::EndMultiReport() {
    compact_.Reset();
    // No job was opened since the last end (a run of days without results): nothing to end.
    std::unique_ptr<plat::gui::PrintJob> job = std::move(multiJob_);
    // Moving the job out above leaves multiJob_ null on every path below, so the next
    // AddToMultiReport opens a new one. A job with no open page is released without being ended.
    if (!job || !job->IsPageOpen()) return;
    if (!job->EndPage()) {
        ShowPrintError(context_.String(127), printerName_);
        return;
    }
    if (!job->EndDoc()) {
        ShowPrintError(context_.String(126), printerName_);
        return;
    }
    SetStatus(context_.String(505));
}
