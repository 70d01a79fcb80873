// A print job on the system's default printer, or on the PDF printer when the environment names a
// folder for it (tests, machines without a printer): each job there is a PDF file named after the
// document and the time. Both print at 600 units per inch on A4 without margins, the way a report
// positions its blocks in printer units.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <memory>
#include <string>

class QPagedPaintDevice;
class QPainter;

namespace plat::gui {

class PainterDc;

class QUELVA_EXPORT PrintJob {
public:
    static constexpr const char* kPdfFolderVariable = "QUELVA_PDF_PRINTER";
    static constexpr const char16_t* kPdfPrinterName = u"PDF";
    static constexpr int kUnitsPerInch = 600;

    // The default printer's name (the PDF printer's when its folder is set); empty when there is none.
    static std::u16string DefaultPrinterName();
    // A job on the printer of that name; null when there is no such printer (or the PDF folder is
    // missing).
    static std::unique_ptr<PrintJob> Create(const std::u16string& printerName);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The document's name is its title (and the PDF file's name). False when the output cannot be opened.
    bool StartDoc(const std::u16string& documentName);
    // False before StartDoc or while a page is open.
    bool StartPage();
    // False when no page is open.
    bool EndPage();
    // False before StartDoc or while a page is open.
    bool EndDoc();
    bool IsPageOpen() const { return pageOpen_; }
    // Drawing on the open document, in printer units; its default font is the printer's (12 points).
    DeviceContext& Dc();
    // The page in printer units.
    Size PageSize() const;
    // The PDF file of the job; empty on a real printer.
    const std::u16string& OutputFile() const { return outputFile_; }

private:
    PrintJob() = default;

    std::unique_ptr<QPagedPaintDevice> device_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<PainterDc> dc_;
    std::u16string pdfFolder_;
    std::u16string outputFile_;
    bool started_ = false;
    bool pageOpen_ = false;
    int pages_ = 0;
};

} // namespace plat::gui
