// The transfer tool's string table.
#include "app/TransferToolStrings.h"

namespace app {

// Maps the tool's three string-table ids to fixed Russian texts, any other id to an empty text.
std::u16string LoadTransferToolString(int id) {
    switch (id) {
    case kStringSocketsFailed: return u"Сбой иниц.Windows-сокет";
    case kStringConnected: return u"АктивСинх подключ.";
    case kStringNotConnected: return u"Невозм. подкл. АктивСинх";
    default: return {};
    }
}

} // namespace app
