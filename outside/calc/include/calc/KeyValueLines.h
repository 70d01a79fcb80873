// The "key=value" lines of the calculation's settings files: blank lines and '#' comments are
// passed over, and a line edited on Windows loses its CR.
#pragma once
#include "platform/Types.h"
#include <sstream>
#include <string>

class QUELVA_EXPORT CKeyValueLines {
public:
    explicit CKeyValueLines(const std::string& text);

    // The next line's key and value (split at the first '='); false at the end of the text and at
    // a line without '=', which makes the text Bad().
    bool Next(std::string& key, std::string& value);
    bool Bad() const { return bad_; }

private:
    std::istringstream in_;
    bool bad_ = false;
};
