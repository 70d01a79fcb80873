// The ids of the string-table texts that more than one page shows, each named once.
#pragma once

namespace strid {

// "Введите целое число от %s до %s", "Введите число от %s до %s": a field outside its range.
inline constexpr int IntegerRange = 9102;
inline constexpr int NumberRange = 9103;
// "Заполните поле"
inline constexpr int FieldRequired = 9104;
// "Введите число"
inline constexpr int EnterNumber = 9105;
// "Не удалось сохранить настройки"
inline constexpr int SaveFailed = 9106;
// "Модуль расчёта недоступен"
inline constexpr int NoCalculationModule = 9108;
// "ОШИБКА ВВОДА: строка %d, \"%s\" - не число"
inline constexpr int RowNotANumber = 9113;
// "ОШИБКА ВВОДА: %s - не целое число"
inline constexpr int NotAnInteger = 9441;
// "ОШИБКА ВВОДА: строка %d, %s - не число"
inline constexpr int CellNotANumber = 9442;
// "Не удалось переименовать.", "Удаление не удалось."
inline constexpr int RenameFailed = 9361;
inline constexpr int DeleteFailed = 9362;
// The region tables' column headings "Макс", "Мин" and the line's.
inline constexpr int MaxHeading = 573;
inline constexpr int MinHeading = 574;
inline constexpr int LineHeading = 118;

} // namespace strid
