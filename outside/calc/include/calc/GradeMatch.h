// Grade matching: the grades of the chosen grade libraries (folders of .grd records with each
// element's minimum and maximum in percent), compared with a result's concentrations.
#pragma once
#include "calc/ElementConcentration.h"
#include "calc/GradeResult.h"
#include "platform/Types.h"
#include <string>
#include <utility>
#include <vector>

class QelAnalysisResult;

class QUELVA_EXPORT CGradeMatch {
public:
    struct Grade {
        std::u16string name;
        std::u16string library;
        // (atomic number, minimum, maximum) in percent
        std::vector<GradeElementRange> ranges;
    };

    // Loads every record of the named libraries, each a folder under the settings folder.
    // Records that do not load are skipped; a grade name found twice keeps its first record.
    CGradeMatch(const std::u16string& settingsFolder, const std::vector<std::u16string>& libraryNames,
                bool passFailEnabled, const std::u16string& selectedLibrary, const std::u16string& selectedGrade,
                bool passFailWithSuggestedGrade);
    // A matcher of given grades (tests, calibration standards).
    explicit CGradeMatch(std::vector<Grade> grades);
    ~CGradeMatch();

    void GetGradeNames(std::vector<std::u16string>& out) const;
    const std::vector<Grade>& Grades() const { return grades_; }

    // Compares the result with the named grade (letter case ignored). False when the grade is
    // not known or the result is null. With nominal chemistry the grade's elements are marked
    // nominal instead of being compared. The compare text is not used.
    bool CreateGradeResult(const std::u16string& gradeName, QelAnalysisResult* result, bool nominalChemistry,
                           GradeResult& out, const std::u16string& compareText) const;
    // The same with the element list itself (a reference is added for the grade result).
    bool CreateGradeResult(const std::u16string& gradeName, QelElementList* elements, bool nominalChemistry,
                           GradeResult& out) const;

    // How far measured concentrations (atomic number, percent, 2-sigma error in percent) lie
    // outside a grade's ranges: the mean of the squared distances in units of the error
    // (0 within every range). Elements a grade does not hold count with a maximum of 0.
    // nSigma: how many standard deviations (half the 2-sigma error) one unit of distance is.
    static double MatchValue(const Grade& grade, const std::vector<std::pair<int, std::pair<double, double>>>& measured,
                             double nSigma = 1.0);
    // The best `count` grades, best first, with their match values.
    std::vector<std::pair<std::u16string, double>> BestMatches(
        const std::vector<std::pair<int, std::pair<double, double>>>& measured, int count) const;
    // The match value of a measurement against the named grade (letter case ignored; a grade of
    // that library first when the name is in several); -1 when the grade is not known or the
    // measurement detected nothing.
    double MatchValueOf(const std::u16string& gradeName, const std::u16string& library,
                        const std::vector<ElementConcentration>& concentrations) const;
    // The same for a measurement's detected elements; none when it detected none.
    std::vector<std::pair<std::u16string, double>> BestMatches(const std::vector<ElementConcentration>& concentrations,
                                                               int count) const;
    // The best `count` grades whose match value, with distances counted in nSigma standard
    // deviations, is at most limit; a grade matching worse is not reported.
    std::vector<std::pair<std::u16string, double>> BestMatches(const std::vector<ElementConcentration>& concentrations,
                                                               int count, double limit, double nSigma) const;

private:
    static std::vector<std::pair<int, std::pair<double, double>>> Detected(
        const std::vector<ElementConcentration>& concentrations);
    const Grade* FindGrade(const std::u16string& name) const;

    std::vector<Grade> grades_;
    bool passFail_ = false;
    std::u16string selectedLibrary_;
    std::u16string selectedGrade_;
    bool suggested_ = false;
};
