// Print jobs on Qt Print Support: QPrinter for a system printer, QPdfWriter for the PDF printer.
#include "platform/gui/PrintJob.h"
#include "platform/gui/PainterDc.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>

namespace plat::gui {
namespace {

constexpr int kDefaultFontHeight = PrintJob::kUnitsPerInch / 6;  // 12 points

QString PdfFolder() { return QString::fromLocal8Bit(std::getenv(PrintJob::kPdfFolderVariable)); }

// "<document> <date and time>.pdf", with a number added when a job of the same instant exists.
QString PdfFileName(const QString& folder, const std::u16string& documentName) {
    QString name = QString::fromStdU16String(documentName);
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("Document");
    const QString base = QDir(folder).filePath(
        name + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss-zzz")));
    QString path = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n) path = base + QStringLiteral(" (%1).pdf").arg(n);
    return path;
}

void SetA4WithoutMargins(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point, QMarginsF(0, 0, 0, 0)));
}

} // namespace

std::u16string PrintJob::DefaultPrinterName() {
    if (!PdfFolder().isEmpty()) return kPdfPrinterName;
    return QPrinterInfo::defaultPrinterName().toStdU16String();
}

std::unique_ptr<PrintJob> PrintJob::Create(const std::u16string& printerName) {
    if (printerName.empty()) return nullptr;
    std::unique_ptr<PrintJob> job(new PrintJob());
    const QString folder = PdfFolder();
    if (!folder.isEmpty() && printerName == kPdfPrinterName) {
        if (!QFileInfo(folder).isDir()) return nullptr;
        job->pdfFolder_ = folder.toStdU16String();
        return job;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdU16String(printerName));
    if (info.isNull()) return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setResolution(kUnitsPerInch);
    printer->setFullPage(true);
    SetA4WithoutMargins(*printer);
    job->device_ = std::move(printer);
    return job;
}

PrintJob::~PrintJob() {
    // An abandoned job still closes its output.
    if (painter_ && painter_->isActive()) painter_->end();
}

bool PrintJob::StartDoc(const std::u16string& documentName) {
    if (started_) return false;
    if (!pdfFolder_.empty()) {
        const QString path = PdfFileName(QString::fromStdU16String(pdfFolder_), documentName);
        auto writer = std::make_unique<QPdfWriter>(path);
        writer->setResolution(kUnitsPerInch);
        writer->setTitle(QString::fromStdU16String(documentName));
        writer->setCreator(QStringLiteral("QuelvaK73UI"));
        SetA4WithoutMargins(*writer);
        device_ = std::move(writer);
        outputFile_ = path.toStdU16String();
    } else if (auto* printer = dynamic_cast<QPrinter*>(device_.get())) {
        printer->setDocName(QString::fromStdU16String(documentName));
    }
    if (!device_) return false;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(device_.get())) {
        painter_.reset();
        if (!outputFile_.empty()) QFile::remove(QString::fromStdU16String(outputFile_));
        outputFile_.clear();
        return false;
    }
    dc_ = std::make_unique<PainterDc>(*painter_, Rect{0, 0, PageSize().cx, PageSize().cy});
    dc_->SelectFont(Font{{}, -kDefaultFontHeight});
    started_ = true;
    return true;
}

bool PrintJob::StartPage() {
    if (!started_ || pageOpen_) return false;
    // The painter opened the first page; later ones are new pages of the device.
    if (pages_ > 0 && !device_->newPage()) return false;
    pageOpen_ = true;
    ++pages_;
    return true;
}

bool PrintJob::EndPage() {
    if (!pageOpen_) return false;
    pageOpen_ = false;
    return true;
}

bool PrintJob::EndDoc() {
    if (!started_ || pageOpen_) return false;
    started_ = false;
    dc_.reset();
    return painter_->end();
}

DeviceContext& PrintJob::Dc() { return *dc_; }

Size PrintJob::PageSize() const {
    const QRect page = device_ ? device_->pageLayout().fullRectPixels(kUnitsPerInch) : QRect();
    return Size{page.width(), page.height()};
}

} // namespace plat::gui
