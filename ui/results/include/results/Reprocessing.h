// Re-processing of stored tests through the calculation library's UI manager: the data page's
// "Пересчет" and "Серия".
#pragma once
#include <string>

struct PageContext;
class QWidget;

// The re-run log of the named test: inside the re-run folder, the name made safe, ".txt".
std::u16string RegressionLogName(const std::u16string& rerunFolder, const std::u16string& displayName);
// Re-runs the calculation of the stored test, logging into the re-run folder; displayName takes
// what the library writes back. False when the test or its spectra are missing.
bool RecalculateStoredTest(const PageContext& context, std::u16string& displayName);
// The library's regression dialog over a chosen day's stored tests; what it did, for the user
// (empty when no day was chosen).
std::u16string ShowRegressionSeries(const PageContext& context, QWidget* parent);
// "Пересчитано тестов: %d, результаты не сохранялись. Отчёт: %s"
inline constexpr int kSeriesDoneText = 9623;
// The record id of the newest stored result of that display name; -1 when there is none.
int NewestRecordNamed(const PageContext& context, const std::u16string& displayName);
