// The numbers of the mode values and system values the pages read and write, named by what
// they mean; code uses these names, never the bare numbers.
#pragma once

namespace keys {

// Mode values: QelMode::GetModeValue of a mode.
inline constexpr int ModePercentThreshold = 10;
inline constexpr int ModePercentCap = 11;
inline constexpr int ModeGoldKaratSupported = 15;
// The soil beam page is offered.
inline constexpr int ModeSoilBeamOption = 16;
inline constexpr int ModeErrorScaledPrecision = 17;
inline constexpr int ModeGradeComparisonSupported = 21;
inline constexpr int ModeUserFactors = 24;
inline constexpr int ModeMagnitudeScaledPrecision = 25;
inline constexpr int ModePerBeamUserFactors = 28;
// Non-zero: the mode is not offered on the mode page.
inline constexpr int ModeNotOffered = 32;
// Non-zero: the display settings page offers the compound display setup.
inline constexpr int ModeCompoundDisplaySupported = 33;
// 0 never, 1 always, other values: the mode's named value "ShowLOD".
inline constexpr int ModeDetectionLimitDisplay = 38;
inline constexpr int ModeBaseSpecificUserFactors = 60;
// Non-zero: a method of the mode may name an alternate calibration method.
inline constexpr int ModeHasAlternateMethod = 61;
// The mode's beam count: the rows of the test-time tab, the beams of the factory pages.
inline constexpr int ModeBeamRows = 7;
// The repeat control of the test-time tab: 1 repeat, 2 dust wipe, 3 repeat with an area.
inline constexpr int ModeRepeatControl = 22;
// Non-zero: the repeat control's area field is used.
inline constexpr int ModeRepeatArea = 35;
// Non-zero: the mode is calibrated with a factor-set procedure too.
inline constexpr int ModeFactorSetCalibration = 39;
// Non-zero: the mode offers the packaging directive correction.
inline constexpr int ModePackagingDirective = 29;
// Non-zero: the factory calculation pages may edit the mode.
inline constexpr int ModeCalculationEditable = 37;
// Non-zero: the pure-rate caching switch is locked for the mode.
inline constexpr int ModePureRateCachingLocked = 59;

// System values: QelSystem::GetSystemValue and SetSystemValue.
inline constexpr int SystemPbInCoating = 33;
// The factory calculation debug switches: peak log, calculation log, all captures; the log level.
inline constexpr int SystemPeakLog = 1005;
inline constexpr int SystemCalculationLog = 1006;
inline constexpr int SystemAllCaptures = 1007;
inline constexpr int SystemLogLevel = 1008;
// Non-zero: the tube condition files are not used.
inline constexpr int SystemRemoveTis = 2002;
// The vacuum pressure set point.
inline constexpr int SystemVacuumPressure = 3002;
// Below 1: the camera is off.
inline constexpr int SystemCameraOn = 3003;
inline constexpr int SystemCameraReady = 3004;
inline constexpr int SystemLiveVideoOn = 3005;
// Handed to the measurement control with the live video.
inline constexpr int SystemLiveVideoSetting = 3006;
// How the camera view opens: non-zero ("Реал.") live, 0 ("Сохранен. снимок") the still picture.
inline constexpr int SystemCameraDefaultView = 3008;
// Non-zero: a repeated test takes one snapshot per repeat, not one for all.
inline constexpr int SystemSnapshotPerRepeat = 3007;
// The lead-paint test end: the action level (mg/cm2, a real), how a test ends (0 control, 1 set
// time) and whether the statistical error is shown.
inline constexpr int SystemLeadPaintActionLevel = 4002;
inline constexpr int SystemLeadPaintTestEnd = 4003;
inline constexpr int SystemLeadPaintError = 4004;
inline constexpr int SystemGoldKarat = 5002;
inline constexpr int SystemAlwaysCompareGrades = 5006;
inline constexpr int SystemPassFailSuggestedGrade = 5008;
inline constexpr int SystemShowError = 5009;
inline constexpr int SystemGoldFineness = 5010;
inline constexpr int SystemGoldPlatingWarning = 5011;
// The base-specific user-factor tab ("Enable PM User Factors").
inline constexpr int SystemPmUserFactors = 5013;

// Real system values: QelSystem::GetSystemValueFloat and SetSystemValueFloat.
// The pile-up resolving time (seconds) and the background energy of the DPP.
inline constexpr int SystemFloatPileUpTime = 3;
inline constexpr int SystemFloatBackgroundEnergy = 5;

} // namespace keys
