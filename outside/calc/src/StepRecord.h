// A calibration step as the library files store it.
#pragma once
#include "LibraryFile.h"
#include "calc/CalibrationStep.h"

namespace calfile {

void WriteStep(Writer& w, const CCalibrationStep& step);
bool ReadStep(Reader& r, CCalibrationStep& step);

} // namespace calfile
