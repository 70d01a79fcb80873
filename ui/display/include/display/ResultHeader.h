// The header of a shown result: the lines that describe the test and its outcome (pass/fail
// scale, test id, method, status, outcome and match lines, gold karat, area, classification,
// gold plating, test information), decided as coloured texts like the element table's.
#pragma once
#include "display/ElementTable.h"
#include "display/GradeUIHelper.h"
#include <array>
#include <functional>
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
    // The moisture text after the method (moisture modes, when a correction factor is in force).
    std::u16string moistureText;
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
    // Packaging directive: the mode's switch, whether any summed value is available, the sum text.
    bool packagingDirective = false;
    bool packagingValuesAvailable = false;
    std::u16string packagingSumText;
    // Surface layer (material classification with a surface/bulk setting in force): the surface
    // element, value and error of the coating, the sigma factor, the smallest reported value,
    // the limit text for error x sigma, the bulk state, and whether only the surface is shown.
    bool surfaceLayer = false;
    std::u16string surfaceElement;
    double surfaceNSigma = 3.0;
    double surfaceMinLod = 0.0;
    std::u16string surfaceLimitText;
    int surfaceBulkState = 0;
    bool surfaceOnly = false;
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
    // Geometry: left, first line, line height, average character width, the bottom of the
    // client area and the table's column offsets (the surface row uses c0..c3).
    int x = 0;
    int y = 0;
    int lineHeight = 16;
    int charWidth = 8;
    int clientBottom = 1 << 20;
    std::array<int, 6> columns{0, 33, 87, 130, 230, 280};
    // The height of a text broken between words to a width, with the underlined font or not;
    // unset: one line.
    std::function<int(const std::u16string& text, int width, bool underlined)> wrappedHeight;
};

struct ResultHeaderLayout {
    std::vector<TableText> texts;
    std::vector<TableHitRegion> matchLineRegions;  // argument: the match line
    int bottom = 0;
    int height = 0;
    bool endsPass = false;  // modes 1 and 2 show no table
    bool lowKarat = false;
    bool allowPercentCap = true;
    bool surfaceOnly = false;              // the table lists no element rows
    std::u16string surfaceElementName;     // shown in blue in the table
    int matchLineCount = 0;  // counted afresh on every pass
};

class ResultHeader {
public:
    static ResultHeaderLayout Layout(const ResultHeaderInput& in, int rightEdge);
};
