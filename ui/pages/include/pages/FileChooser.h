// The open/save file dialog for the folders below the shell, which owns the dialog: the module
// installs it, a test installs a scripted answer.
#pragma once
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The common file dialog's flags (FileChoice::flags) that the dialog acts on.
namespace file_flags {
inline constexpr unsigned kOverwritePrompt = 0x2;     // a save asks before it replaces a file
inline constexpr unsigned kHideReadOnly = 0x4;        // no "open read-only" box
inline constexpr unsigned kAllowMultiSelect = 0x200;  // an open takes several files
inline constexpr unsigned kFileMustExist = 0x1000;    // an open takes existing files only
inline constexpr unsigned kNoDereferenceLinks = 0x100000;
inline constexpr unsigned kForceShowHidden = 0x10000000;
} // namespace file_flags

struct FileChoice {
    bool open = true;
    std::u16string defaultExtension;
    std::u16string fileName;  // proposed
    unsigned flags = 0;
    std::u16string filter;    // "Bitmap Files (*.bmp)|*.bmp||"
    std::u16string folder;    // where it starts; empty: where the dialog likes
    std::u16string title;     // empty: the dialog's own
};

// The chosen path; none when cancelled.
using FileChooser = std::function<std::optional<std::u16string>(QWidget* parent, const FileChoice& choice)>;

// Null removes the dialog.
void SetFileChooser(FileChooser chooser);
// None when no dialog is installed or the user cancelled.
std::optional<std::u16string> ChooseFile(QWidget* parent, const FileChoice& choice);
