// The host program: starts the measuring system and its user interface.
#include "host/HostMain.h"

int main(int argc, char** argv) { return host::RunHost(argc, argv); }
