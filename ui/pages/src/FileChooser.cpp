// The installed file dialog.
#include "pages/FileChooser.h"
#include <utility>

namespace {
FileChooser& Installed() {
    static FileChooser chooser;
    return chooser;
}
} // namespace

void SetFileChooser(FileChooser chooser) { Installed() = std::move(chooser); }

std::optional<std::u16string> ChooseFile(QWidget* parent, const FileChoice& choice) {
    if (!Installed()) return std::nullopt;
    return Installed()(parent, choice);
}
