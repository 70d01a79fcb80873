// For tests of printing: the PDF printer's folder for this process, and what poppler's tools read
// back from a PDF file (its text, title and page count).
#pragma once
#include "platform/gui/PrintJob.h"
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace plat::gui::pdf {

// An empty folder that the PDF printer writes into; no test reaches a real printer.
inline std::filesystem::path UsePdfPrinter(const std::string& name) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("pdf-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv(PrintJob::kPdfFolderVariable, folder.c_str(), 1);
    return folder;
}

// The PDF files of the folder, oldest name first.
inline QStringList Files(const std::filesystem::path& folder) {
    QDir dir(QString::fromStdString(folder.string()));
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

inline QString Run(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of every page, pages separated by form feeds.
inline QString Text(const QString& file) { return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}); }

// One field of pdfinfo ("Title", "Pages", "Page size").
inline QString Info(const QString& file, const QString& field) {
    for (const QString& line : Run(QStringLiteral("pdfinfo"), {file}).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':'))) return line.mid(field.size() + 1).trimmed();
    return {};
}

} // namespace plat::gui::pdf
