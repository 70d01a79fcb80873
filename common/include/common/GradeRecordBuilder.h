// Turns the rows of the grade and standard editors (element, minimum or concentration, maximum
// or uncertainty, unit) into the element slots and the two main elements of a data file. The
// record editor, the composition dialog, the CSV import and the shipped library's writer share it.
#pragma once
#include "common/DataFile.h"

#include <string>
#include <utility>
#include <vector>

class CGradeRecordBuilder {
public:
    // Written for an element of a standard whose concentration is zero: present, but nothing.
    static constexpr float kZeroConcentration = -0.00001f;

    enum class Error {
        None,
        Duplicate,            // an element named twice (letter case ignored)
        MinimumAboveMaximum,  // grades only
        NotANumber,           // a value that is not wholly a number
        UnknownElement,       // a name that is no element of the 100 slots ("Cl+Br")
    };

    struct Row {
        std::u16string element;
        std::u16string first;   // minimum %, concentration, or "bal"
        std::u16string second;  // maximum %, uncertainty, or "bal"
        std::u16string unit;
        // The value shows what the record already held for this element: it keeps that value,
        // not the number read back from its shortened text.
        bool firstKept = false;
        bool secondKept = false;
    };

    struct Options {
        bool composition = false;  // a standard: zero becomes kZeroConcentration, no order check
        bool withUnits = false;    // the rows' units are stored
        bool clearUnits = true;    // every unit is emptied before the rows' are stored
    };

    struct Outcome {
        Error error = Error::None;
        int row = -1;  // index into the rows given
        bool Ok() const { return error == Error::None; }
    };

    // Resets the record's slots to 100 and fills them from the rows; on an error the record's
    // slots are left as they were. Empty elements are skipped.
    static Outcome BuildSlots(CDataFile& record, const std::vector<Row>& rows, const Options& options);

    // The two main elements: the one with the largest maximum (the first on a tie), then the
    // largest below it and above 0.75 of it, or the first again. Empty when every maximum is 0.
    static std::pair<std::u16string, std::u16string> MajorElements(const CDataFile& record);
    // Sets the two main-element labels; keep: labels already set stay, the empty ones are filled
    // in order.
    static void SetMajorElements(CDataFile& record, bool keep);

    // Gives the record the file type, stamps it now and writes it whole (the old file is
    // replaced only by a complete new one); false with the record's error code set when not.
    static bool Write(CDataFile& record, int fileType);

    // A slot value as the editors show it ("%g"; a negative value shows as 0).
    static std::u16string FormatValue(float value);
    // A value text as the record takes it; false when it is not wholly a number (an empty
    // text reads as 0).
    static bool ReadValue(const std::u16string& text, float& value);
};
