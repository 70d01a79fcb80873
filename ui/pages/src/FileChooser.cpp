// The pages' file dialog.
#include "pages/FileChooser.h"

namespace {
// Keeps one replaceable file dialog function; with none set, ChooseFile returns nullopt, so
// callers must handle an absent result.
FileChooser& TheChooser() {
    static FileChooser chooser;
    return chooser;
}
} // namespace

void SetFileChooser(FileChooser chooser) { TheChooser() = std::move(chooser); }

std::optional<std::u16string> ChooseFile(QWidget* parent, const FileRequest& request) {
    if (!TheChooser()) return std::nullopt;
    return TheChooser()(parent, request);
}
