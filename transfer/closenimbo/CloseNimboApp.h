// The handheld's closing program: runs its dialog once and ends with it.
#pragma once

class CCloseNimboApp {
public:
    // The dialog's result; the program ends when the dialog ends.
    int InitInstance();
};
