// Calling a handler record: directly, or through the record itself when it forwards to an interface.
#include "framework/HandlerRecord.h"

void HandlerRecord::Invoke(std::intptr_t data, std::intptr_t arg) {
    userData = data;
    argument = arg;
    if (!callback)
        return;
    if (eventInterface)
        callback(reinterpret_cast<std::intptr_t>(this), 0);
    else
        callback(data, arg);
}
