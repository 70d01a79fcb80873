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

class QelGradeLibraryList : public QelObject {
public:
    // The libraries' names relative to the settings folder ("GradeLibraries/<library>"), sorted,
    // as the grade matcher takes them; answers how many were written.
    virtual int GetLibraryNames(std::vector<std::u16string>& out, int selection, int kind) = 0;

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
