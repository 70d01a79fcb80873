// The factory pages: the module entry hands their creators to the settings container before the
// main dialog exists.
#pragma once

void RegisterFactoryPages();
