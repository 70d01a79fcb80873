// The file dialog for pages below the shell, which owns the touch file dialog: the module installs
// it; tests install their own to play the user.
#pragma once
#include <functional>
#include <optional>
#include <string>

class QWidget;

struct FileRequest {
    bool open = true;
    std::u16string defaultExtension;
    std::u16string fileName;
    // "description|patterns|" pairs, as the callers write them.
    std::u16string filter;
    // Where the dialog starts (a Windows-style path goes through the path mapping); empty: anywhere.
    std::u16string folder;
};

// The chosen path, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::u16string>(QWidget* parent, const FileRequest& request)>;

// Null removes the chooser.
void SetFileChooser(FileChooser chooser);
// Nothing when no chooser is installed or the user cancelled.
std::optional<std::u16string> ChooseFile(QWidget* parent, const FileRequest& request);
