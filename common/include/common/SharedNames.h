// Section, key and profile names that the pages share, held once.
#pragma once

namespace names {

// Gives the pages one spelling for the settings sections, keys, folders and number patterns they
// share, as UTF-16 text that the settings and registry calls take directly. The texts act as
// lookup keys, so changing one makes values stored under the old spelling unreachable. Compare
// them by content, since == on two of these pointers compares addresses.
inline constexpr const char16_t* kGeneral = u"General";
inline constexpr const char16_t* kMode = u"Mode";
inline constexpr const char16_t* kCalculation = u"Calculation";
inline constexpr const char16_t* kDebug = u"Debug";
inline constexpr const char16_t* kWarning = u"Warning";
inline constexpr const char16_t* kHardware = u"Hardware";
inline constexpr const char16_t* kLeadPaint = u"LeadPaint";
inline constexpr const char16_t* kDisplay = u"Display";
inline constexpr const char16_t* kZephra = u"Zephra";
inline constexpr const char16_t* kHalFree = u"HalFree";
inline constexpr const char16_t* kResTestInfo = u"res_test_info";
inline constexpr const char16_t* kSchemaFlags = u"SchemaFlags";
inline constexpr const char16_t* kDevDbVersion = u"Dev.db_Version";
inline constexpr const char16_t* kUser1 = u"User1";
// Folders under the settings folder: the grade libraries and the calibration-standard libraries.
inline constexpr const char16_t* kGradeLibraryFolder = u"lib";
// A bare name without separators, so whoever builds the path has to put the backslash between it
// and the settings folder.
inline constexpr const char16_t* kOldGradeLibraryFolder = u"GradeLibraries";
inline constexpr const char16_t* kStandardLibraryFolder = u"CalStdlib";

// Per-mode test settings.
inline constexpr const char16_t* kRapidSetupTesting = u"rapid_setuptesting";
inline constexpr const char16_t* kPassFailSetupTesting = u"passfail_setuptesting";
inline constexpr const char16_t* kAnalyticalSetupTesting = u"analytical_setuptesting";
inline constexpr const char16_t* kMiningSetupTesting = u"mining_setuptesting";
inline constexpr const char16_t* kEmpiricalSetupTesting = u"empirical_setuptesting";
inline constexpr const char16_t* kLeadPaintSetupTesting = u"leadpaint_setuptesting";
inline constexpr const char16_t* kDustWipeSetupTesting = u"dustwipe_setuptesting";
inline constexpr const char16_t* kFilterSetupTesting = u"filter_setuptesting";
inline constexpr const char16_t* kSoilSetupTesting = u"soil_setuptesting";
inline constexpr const char16_t* kCcaSetupTesting = u"cca_setuptesting";
inline constexpr const char16_t* kPlasticsSetupTesting = u"plastics_setuptesting";
// Upper case, unlike the other mode texts here; keep it exactly so, as a case-sensitive lookup
// would miss a lower-case form.
inline constexpr const char16_t* kRohsWeeeSetupTesting = u"ROHSWEEE_setuptesting";
inline constexpr const char16_t* kTestInfoPrefix = u"testinfo_";
inline constexpr const char16_t* kPcsLeadPaint = u"PCSLeadPaint";
inline constexpr const char16_t* kDustWipe = u"dustwipe";
inline constexpr const char16_t* kFilter = u"filter";
inline constexpr const char16_t* kSoil = u"soil";
inline constexpr const char16_t* kPlastics = u"plastics";
inline constexpr const char16_t* kRohsWeee = u"ROHSWEEE";

// Factor groups of the factor-table tab.
inline constexpr const char16_t* kFactoryDefault = u"Factory-Default";

// The data search filter (profile "user", settings of the current mode).
inline constexpr const char16_t* kSearchFilter = u"SearchFilter";
inline constexpr const char16_t* kModeFilter = u"ModeFilter";
inline constexpr const char16_t* kElementFilter = u"ElementFilter";
inline constexpr const char16_t* kTestInfoFilter = u"TestInfoFilter";
inline constexpr const char16_t* kDateRangeFilter = u"DateRangeFilter";
// Same text as kMode but a constant of its own, so the filter's key can change without touching
// kMode.
inline constexpr const char16_t* kFilterMode = u"Mode";
inline constexpr const char16_t* kStartDate = u"StartDate";
inline constexpr const char16_t* kEndDate = u"EndDate";
// The doubled backslash is a single character in the text, which puts Element one level below
// SearchFilter. The parent's text is repeated rather than derived, so a change to kSearchFilter
// must also be made here and in kSearchFilterTestInfo.
inline constexpr const char16_t* kSearchFilterElement = u"SearchFilter\\Element";
inline constexpr const char16_t* kCount = u"Count";
// A printf pattern that needs one integer: 3 gives Name03, while 100 gives Name100, because %02d
// sets a minimum width and not a limit.
inline constexpr const char16_t* kElementNamePattern = u"Name%02d";
inline constexpr const char16_t* kElementMinPattern = u"Min%02d";
inline constexpr const char16_t* kElementMaxPattern = u"Max%02d";
inline constexpr const char16_t* kSearchFilterTestInfo = u"SearchFilter\\TestInfo";
inline constexpr const char16_t* kTestInfoFieldPattern = u"Field%02d";
// No zero padding, unlike Field%02d: 3 gives info3, not info03.
inline constexpr const char16_t* kInfoFieldPattern = u"info%d";

// Profile folders on the connected handheld.
inline constexpr const char16_t* kDeviceProfilesFolder = u"\\Storage\\Quelva\\";

} // namespace names
