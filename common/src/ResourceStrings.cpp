// The string lookup hook and the texts the shared code brings itself.
#include "common/ResourceStrings.h"

#include <mutex>

namespace common {
namespace {

std::mutex g_lock;
StringLookup g_lookup;

// Fallback texts for ids the installed lookup does not answer; an id outside this table gives
// nullopt, which FindResourceString passes on to its caller.
std::optional<std::u16string> BuiltInString(int id) {
    switch (id) {
    case kLanguageNameStringId: return u"English";  // the language of the host's texts
    case 12702: return u"Неверная структура или версия файла данных";
    case 12703: return u"Ошибка файла";
    case 12704: return u"Не удаётся создать файл или папку";
    case 12705: return u"Не удаётся открыть файл для чтения";
    case 12706: return u"Ошибка файла";
    case 12707: return u"Файл не открыт для записи";
    case 12708: return u"Файл не открыт для чтения";
    case 12709: return u"Не удаётся прочитать файл целиком";
    case 12710: return u"Ошибка записи в файл";
    default: return std::nullopt;
    }
}

} // namespace

void SetStringLookup(StringLookup lookup) {
    std::lock_guard lock(g_lock);
    g_lookup = std::move(lookup);
}

std::optional<std::u16string> FindResourceString(int id) {
    StringLookup lookup;
    {
        // The lookup is copied so that it runs outside the lock and may call back into these
        // functions without a deadlock.
        std::lock_guard lock(g_lock);
        lookup = g_lookup;
    }
    if (lookup) {
        // Only nullopt falls through to the built-in table; an empty text counts as an answer.
        if (auto text = lookup(id)) return text;
    }
    return BuiltInString(id);
}

} // namespace common
