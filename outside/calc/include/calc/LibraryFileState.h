// What a calibration library keeps of its file between loading and saving it.
#pragma once
#include <string>

struct CalLibraryFileState {
    // The last load refused the file: the next save moves it aside first.
    bool refused = false;
    std::u16string error;
    // Where the last save moved a refused file (empty when none).
    std::u16string movedAside;
};
