// The context's own filling: every service and folder of the process's measuring system. The
// UI component starts from it and adds what only it knows; a test starts from it and swaps what
// its case needs.
#pragma once
#include "pages/PageContext.h"

PageContext ServiceContext();
