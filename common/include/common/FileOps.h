// Path texts and the file and folder operations shared by the data files, libraries,
// calibration and export pages. Paths are Windows paths; '/' counts as a separator like '\', so
// the folders of this machine ("/home/...") work too. Nothing changes the current folder.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Folder up to and including the last separator, and the rest.
void SplitPath(std::u16string_view path, std::u16string& folder, std::u16string& name);
// The path without the extension of its last component; a dot in a folder name, a leading dot
// of the path, or no dot leave the path as it is (and extension untouched).
std::u16string RemoveExtension(std::u16string_view path, std::u16string* extension = nullptr);
// C:\a\b gives C:\a\; a path with one separator gives "\"; empty gives empty.
std::u16string GetParentFolder(std::u16string_view path);
// The last folder name; for a path with a dot (a file path) the folder that holds the file.
std::u16string GetLastFolderName(std::u16string_view path);
// False when the name holds any of \ / : * ? " < > |.
bool IsValidFileName(std::u16string_view name);

bool DoesPathExist(std::u16string_view path);
bool FileExists(std::u16string_view path);
bool FolderExists(std::u16string_view path);
// True when the file opens for reading and is empty; false when it cannot be opened.
bool IsFileEmpty(std::u16string_view path);

// Creates every missing folder of the path; false when a part is a file or the end is no folder.
bool CreateFolderPath(std::u16string_view path);
// Deletes the files and folders below the folder, then the folder. Symbolic links are removed
// as links, never followed. count (when given) goes up for every file deletion tried.
bool DeleteFolderTree(std::u16string_view folder, int* count = nullptr);
int CountFilesInFolder(std::u16string_view folder, bool countAll, bool stopAtFirst,
                       std::u16string_view pattern = u"*.*");
// Names (without folder) of the matching files, neither folders nor system files.
std::vector<std::u16string> ListFiles(std::u16string_view pattern);
// Names of the sub-folders of a folder given with its trailing backslash.
std::vector<std::u16string> ListSubfolders(std::u16string_view folder);
// The first matching file's name; empty when none. More than one match shows the duplicate
// message and still gives the first.
std::u16string FindSingleFile(std::u16string_view pattern);
bool HasMultipleMatchingFiles(std::u16string_view pattern);

// Writes the text in the ANSI code page (Windows-1251), without terminator or byte-order mark;
// the file is replaced (or extended) whole through a temporary file, so a failure leaves the
// old one. noEquivalent reports a character the code page lacks.
bool WriteTextFile(std::u16string_view path, std::u16string_view text, bool append, bool* noEquivalent = nullptr);

bool AlwaysTrue(bool flag);

namespace common {
// Where FindSingleFile shows its message (an OK box); the user interface installs it. Without
// one the text goes to the standard error stream.
using MessageSink = std::function<void(const std::u16string& text)>;
void SetMessageSink(MessageSink sink);
void ShowUserMessage(const std::u16string& text);

// The path text the platform's file calls take: a path of this machine ("/...") gets '/' for
// every backslash; Windows paths go to the platform's mapping unchanged.
std::u16string PlatformPathText(std::u16string_view path);
} // namespace common
