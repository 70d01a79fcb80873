// Which system errors the user sees and which end the program: (source ID, code) pairs map to
// string ids; a fatal report is always shown and ends the program with its code.
#pragma once
#include <string>

inline constexpr int kErrorTextOwnDescription = -1;  // show the report's own short description

struct ErrorDecision {
    bool show = false;       // a box is shown
    int stringId = 0;        // its text: a string id, or kErrorTextOwnDescription
    bool fatal = false;      // the program ends with the report's code after the box
    bool endTransferTool = false;
};

// "%s:%d" of the source ID (empty when absent) and the code in signed decimal.
std::u16string FormatErrorKey(const std::u16string& sourceId, int code);
// severity 2 is fatal.
ErrorDecision DecideError(const std::u16string& sourceId, int code, int severity);
