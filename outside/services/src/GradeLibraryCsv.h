// The grade-library CSV exchange: one row per element of a grade, the grade's own fields on its
// first row, RFC 4180 quoting, "," or ";" between fields (as the header shows).
#pragma once
#include "interfaces/QelGradeLibraryManager.h"
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class GradeLibraryCsv {
public:
    static std::u16string Header(char16_t separator);

    // The alert text of a record path, and storing one.
    using AlertReader = std::function<std::u16string(const std::u16string& path)>;
    using AlertWriter = std::function<void(const std::u16string& path, const std::u16string& text)>;

    // Writes the folder's grade records; false with the reason when not (the file is replaced
    // only by a complete one).
    static bool Export(const std::filesystem::path& folder, const std::filesystem::path& csv,
                       const AlertReader& alerts, std::u16string& error);

    struct Report {
        int imported = 0;
        int skipped = 0;
    };
    // Reads the file, asks the sink about each bad grade, builds the library anew beside the
    // folder and swaps it in. S_OK with the counts; a negative result when nothing changed.
    static plat::HRESULT Import(const std::filesystem::path& folder, const std::filesystem::path& csv,
                                const AlertWriter& alerts, void* sink, QelGradeManagerCallback callback,
                                Report& report);

    // The text of a CSV file: UTF-16 with its mark (either order), UTF-8 with or without one,
    // else Windows-1251. False for a file that is no text (a NUL byte outside UTF-16).
    static bool Decode(const std::vector<std::uint8_t>& bytes, std::u16string& text);
    // The shortest "%g" text that reads back as the same float.
    static std::u16string FormatFloat(float value);
    // An interrupted swap of the library folder is finished or undone, so the folder is whole
    // again; the only whole copy is never deleted.
    static void RecoverSwap(const std::filesystem::path& folder);
    // The same for every library of the libraries folder with a swap pending.
    static void RecoverSwaps(const std::filesystem::path& librariesFolder);
    // Called before each step of building and swapping a library (-1 the copy, 0 to 5 the swap),
    // so fault tests can end the import there as a kill would.
    static void SetSwapStepObserver(std::function<void(int step)> observer);
};
