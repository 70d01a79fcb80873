// The grade libraries: folders of grade records (.grd) under the settings folder, and the lookup
// service that finds a grade's record by name.
#pragma once
#include "framework/QelObject.h"
#include <string>
#include <vector>

class QelEvent;

inline constexpr const char16_t* kQelGradeLibraryManagerId = u"{42414282-9EE5-446f-9F7A-718BD867CA4A}";
inline constexpr const char16_t* kQelLookupServiceId = u"{1796EDA7-6D21-491e-A284-01B1E3BC63E9}";

// GetLibraryNames selections and kinds.
inline constexpr int kLibrariesAll = 0;
inline constexpr int kLibrariesInUse = 1;     // the libraries results are matched against
inline constexpr int kAlloyGradeLibraries = 3;

// One grade library as the list describes it: the folder name, the title shown to the user and
// the library's file text (as GetLibraryNames gives it, kept as the pass/fail library); index -1
// and empty texts for no library. The two references are not used and stay null.
struct GradeLibraryInfo {
    std::u16string name;
    std::u16string title;
    std::u16string fileText;
    int index = -1;
    QelObject* first = nullptr;
    QelObject* second = nullptr;
};

// GetRecordFiles kinds: the grade records (.grd) or the calibration standards (.asy2).
inline constexpr int kGradeRecordFiles = 2;
inline constexpr int kStandardRecordFiles = 10;
// GradeLibraryEntry kinds.
inline constexpr int kFactoryLibrary = 1;
inline constexpr int kUserLibrary = 2;

// One row of a library list.
struct GradeLibraryEntry {
    std::u16string folder;       // the library's folder, a path of this machine
    std::u16string displayName;
    std::u16string path;         // "lib/<library>", as the manager names it
    int id = 0;
    int chosen = 0;              // in use for matching
    int kind = 0;
    bool IsFactoryLibrary() const { return kind == kFactoryLibrary; }
};

// Import and export report through the caller's sink: kind 0 progress, 1 an error with a
// question (2 goes on, 4 stops), 2 the summary, 3 an error, 4 nothing imported. The result
// carries "HRESULT", "NUMIMPORTED", "NUMSKIPPED", "ERR_CONTEXT" and "ERR_MSG" as it applies.
using QelGradeManagerCallback = int (*)(void* sink, int kind, QelEvent* result);
inline constexpr int kCallbackProgress = 0;
inline constexpr int kCallbackQuestion = 1;
inline constexpr int kCallbackSummary = 2;
inline constexpr int kCallbackError = 3;
inline constexpr int kCallbackNotImported = 4;
inline constexpr int kAnswerContinue = 2;
inline constexpr int kAnswerStop = 4;

class QelGradeLibraryList : public QelObject {
public:
    // The libraries' names relative to the settings folder ("lib/<library>"), sorted,
    // as the grade matcher takes them; answers how many were written.
    virtual int GetLibraryNames(std::vector<std::u16string>& out, int selection, int kind) = 0;
    // The library of that file text among all alloy libraries (selection 0); an empty info and
    // S_FALSE when there is none.
    virtual plat::HRESULT GetLibraryInfo(int selection, const char16_t* fileText, GradeLibraryInfo& out) {
        (void)selection, (void)fileText;
        out = GradeLibraryInfo();
        return plat::E_NOTIMPL;
    }
    // The record (.grd) of a grade of that library, the grade's name as its file is named (letter
    // case ignored); kind 1 is the alloy grades. Empty and S_FALSE when there is none.
    virtual plat::HRESULT FindGradeFile(const char16_t* fileText, const char16_t* grade, int kind, std::u16string& out) {
        (void)fileText, (void)grade, (void)kind;
        out.clear();
        return plat::E_NOTIMPL;
    }

    // The libraries as the library pages list them (selection 0, kind 3); how many were written.
    virtual int GetEntries(std::vector<GradeLibraryEntry>& out, int selection, int kind) = 0;
    // The record files of a library (by name, "lib/<name>" or folder), sorted; how many.
    virtual int GetRecordFiles(int selection, const char16_t* library, int kind, std::vector<std::u16string>& out) = 0;
    virtual bool IsFactoryLibrary(const char16_t* library) = 0;
    // A factory record whose values differ from the shipped ones.
    virtual bool IsModifiedRecord(const char16_t* path) = 0;
    // The record file of that name in the library: the existing one whatever its letter case,
    // else the path it would have.
    virtual std::u16string ResolveRecordPath(const char16_t* library, const char16_t* name, int kind) = 0;
    virtual std::u16string GetRecordPath(const char16_t* library, const char16_t* name, int kind) = 0;
    // The number of grades of the chosen entries (flag 1: grade records); nothing in use changes.
    virtual int ApplyChecks(const std::vector<GradeLibraryEntry>& entries, int) {
        int count = 0;
        std::vector<std::u16string> files;
        for (const GradeLibraryEntry& entry : entries)
            if (entry.chosen) count += GetRecordFiles(0, entry.path.c_str(), kGradeRecordFiles, files);
        return count;
    }

protected:
    ~QelGradeLibraryList() = default;
};

class QelGradeLibraryManager : public QelObject {
public:
    // The alloy grade libraries, add-referenced; the list reads the folders when asked.
    virtual plat::HRESULT GetGradeLibraries(QelGradeLibraryList** out) = 0;
    plat::HRESULT GetGradeLibraryList(QelGradeLibraryList** out) { return GetGradeLibraries(out); }
    // The calibration-standard libraries (folders of .asy2 records).
    virtual plat::HRESULT GetStandardLibraryList(QelGradeLibraryList** out) = 0;

    // Writes the library as a CSV file (atomically); negative on failure.
    virtual plat::HRESULT ExportGradeLibrary(int flags, const char16_t* library, const char16_t* csvPath, int, int,
                                             void* sink, QelGradeManagerCallback callback) = 0;
    // Adds the CSV file's grades to the library folder, replacing same-named ones; the library
    // is replaced whole or not at all. summary gets "<imported> <skipped>".
    virtual plat::HRESULT ImportGradeLibrary(const char16_t* libraryFolder, const char16_t* csvPath, int flags,
                                             std::u16string& summary, void* sink,
                                             QelGradeManagerCallback callback) = 0;

    // The alert text shown when a grade matches, kept by the path of the grade's record
    // (separators and letter case do not matter). out is empty when the grade has none.
    virtual plat::HRESULT GetGradeAlertText(const char16_t* gradeKey, std::u16string& out) = 0;
    // An empty text removes the grade's text.
    virtual plat::HRESULT SetGradeAlertText(const char16_t* gradeKey, const char16_t* text) = 0;
    // A renamed record takes its text along.
    virtual plat::HRESULT MoveGradeAlertText(const char16_t* fromKey, const char16_t* toKey) = 0;

protected:
    ~QelGradeLibraryManager() = default;
};

// A grade as the lookup service knows it.
struct QelGradeRecord {
    std::u16string name;
    std::u16string library;   // relative to the settings folder, as GetLibraryNames gives it
    std::u16string filePath;  // the .grd record
    // The grade's nominal composition as one line ("Cr 16.00-18.00  Ni 10.00-14.00 ..."),
    // elements in the record's order.
    std::u16string nominalComposition;
};

class QelLookupService : public QelObject {
public:
    // The grade of that name (letter case ignored) in the libraries in use; null when none. The
    // record stays valid while the service lives.
    virtual const QelGradeRecord* FindGrade(const char16_t* name) = 0;
    // Reads the libraries again (after they were edited).
    virtual plat::HRESULT Reload() = 0;

protected:
    ~QelLookupService() = default;
};
