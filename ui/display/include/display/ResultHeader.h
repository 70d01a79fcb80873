// The header of a shown result: the lines that describe the test and its outcome (pass/fail
// scale, test id, method, status, outcome and match lines, gold karat, area, classification,
// gold plating, test information), decided as coloured texts like the element table's.
#pragma once
#include "display/ElementTable.h"
#include "display/GradeUIHelper.h"
#include <array>
#include <string>
#include <vector>

// What one header pass reads from the result, its mode and the system.
struct ResultHeaderInput {
    int modeId = 0;
    // Block 1: the view's pass/fail grade (alloy modes).
    std::u16string passFailScaleGrade;
    double matchLimit = 0.0;
    int analysisTimeMs = 0;
    // Test id and detail line.
    bool detailFlag = false;
    bool detailed = false;
    bool miningToggle = false;
    std::u16string testId;
    int testIdFlag = 0;
    double testTime = 0.0;
    std::u16string miningLabel;  // the label of info field 1
    std::u16string infoValue0;
    bool embedded = false;
    int status = 0;
    std::u16string statusText;
    std::u16string methodName;
    std::u16string modeTitle;
    // Outcome.
    bool hasPassFail = false;
    bool passFailPassed = false;
    double passFailValue = 0.0;
    std::u16string passFailGradeName;
    bool hasCertificate = false;
    bool certificatePassed = false;
    bool hasGradeMatch = false;
    std::array<std::u16string, 3> matchNames;
    std::array<double, 3> matchValues{};
    int selectedLine = 0;
    // The nominal composition of the selected line's grade, shown under it when asked for and
    // when the mode's grade alerts are on.
    bool gradeAlerts = true;
    bool compositionShown = true;
    std::u16string compositionText;
    // Gold: mode value 15, system values 5002 and 5010, the mode's karat display and decimals.
    bool goldKaratSupported = false;
    bool goldKaratOption = false;
    bool displayAuKarat = false;
    bool finenessOption = false;
    int karatDecimals = 0;
    std::vector<ElementResultRow> rows;
    // Second beam.
    std::u16string beamName;
    int beamMode = 0;
    // Lead paint: the class text the mode gives for the class, value and error in mg/cm²,
    // system values 4004 (statistical error) and 5009 (show error).
    bool hasLeadPaint = false;
    std::u16string leadPaintClassText;
    int leadPaintClass = 0;
    double leadPaintValue = 0.0;
    double leadPaintError = 0.0;
    bool leadPaintErrorOption = false;
    bool showError = true;
    // Area and classification.
    double area = 0.0;
    int unitIndex = 0;
    bool hasMaterialClass = false;
    int materialClass = 0;
    int classificationStatus = 0;
    bool hasScreening = false;
    bool possibleGoldPlating = false;
    bool goldPlatingOption = false;
    // Test information (fields 0..15 of name and value).
    bool showInfo = false;
    std::array<std::u16string, 16> infoNames;
    std::array<std::u16string, 16> infoValues;
    // Geometry: left, first line, line height, average character width.
    int x = 0;
    int y = 0;
    int lineHeight = 16;
    int charWidth = 8;
};

struct ResultHeaderLayout {
    std::vector<TableText> texts;
    std::vector<TableHitRegion> matchLineRegions;  // argument: the match line
    int bottom = 0;
    int height = 0;
    bool endsPass = false;  // modes 1 and 2 show no table
    bool lowKarat = false;
    bool allowPercentCap = true;
    int matchLineCount = 0;  // counted afresh on every pass
};

class ResultHeader {
public:
    static ResultHeaderLayout Layout(const ResultHeaderInput& in, int rightEdge);
};
