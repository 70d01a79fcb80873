// The handheld's own registry, folder and text-file functions: registry access on the machine key
// only with flushed writes, the root and data folders, UTF-16 text files, the cleaner for empty
// files and the date-text re-formatter.
#pragma once
#include "platform/Com.h"
#include "platform/Registry.h"
#include <string>
#include <string_view>

namespace handheld {

inline constexpr const char16_t* kInstallationKey = u"software\\quelva2";

// Creates or opens the sub-key, writes the text as REG_SZ and, when flush is set, flushes the root
// key whatever the write's outcome; true when the key and the write succeeded.
bool WriteRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName,
                         std::u16string_view text, bool flush);

// "RootDirectory" under HKEY_LOCAL_MACHINE software\quelva2, read once; empty or missing gives the
// executable's folder.
std::u16string LoadRootDirectory();
std::u16string GetRootDirectory();
std::u16string GetRootDirectoryWithSlash();
// "DataDirectory" likewise, falling back to the root folder.
std::u16string GetDataDirectory();
// Forgets the kept folders (for tests that change the registry).
void ForgetFolders();

// UTF-16LE text files. WriteTextFile starts a file it writes afresh with FF FE; appending adds the
// text at the end (a missing file is created without a byte-order mark). WriteTextFileRaw never
// writes a byte-order mark. A fresh write replaces the file atomically, so a failed write leaves
// the old file whole. Missing folders on the way are created.
bool WriteTextFile(std::u16string_view file, std::u16string_view text, bool append);
bool WriteTextFileRaw(std::u16string_view file, std::u16string_view text, bool append);

// Deletes zero-length files (not folders) matching folder + pattern, at most maximum of them
// (0 or less means 12); returns how many were counted, deleted or not.
int DeleteEmptyFiles(std::u16string_view folder, std::u16string_view pattern, int maximum);

// "m/d/y rest" with the date re-formatted by format ("%m/%d/%y" ...) and " rest" kept; a text
// without two slashes, or whose numbers form no calendar date, comes back unchanged. The result is
// a new BSTR; throws std::bad_alloc when it cannot be allocated.
void FormatDateText(std::u16string_view text, std::u16string_view format, plat::BSTR* result);

} // namespace handheld
