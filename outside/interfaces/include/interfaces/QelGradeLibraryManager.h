// The grade libraries: folders of grade records (.grd) under the settings folder, and the lookup
// service that finds a grade's record by name.
#pragma once
#include "framework/QelObject.h"
#include <string>
#include <vector>

inline constexpr const char16_t* kQelGradeLibraryManagerId = u"{42414282-9EE5-446f-9F7A-718BD867CA4A}";
inline constexpr const char16_t* kQelLookupServiceId = u"{1796EDA7-6D21-491e-A284-01B1E3BC63E9}";

// The folder under the settings folder that holds the grade libraries, one folder each.
inline constexpr const char16_t* kGradeLibrariesFolder = u"GradeLibraries";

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

class QelGradeLibraryList : public QelObject {
public:
    // The libraries' names relative to the settings folder ("GradeLibraries/<library>"), sorted,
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

protected:
    ~QelGradeLibraryList() = default;
};

class QelGradeLibraryManager : public QelObject {
public:
    // The alloy grade libraries, add-referenced; the list reads the folders when asked.
    virtual plat::HRESULT GetGradeLibraries(QelGradeLibraryList** out) = 0;
    plat::HRESULT GetGradeLibraryList(QelGradeLibraryList** out) { return GetGradeLibraries(out); }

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
