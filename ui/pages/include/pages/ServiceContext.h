// The context's own filling: every service and folder of the process's measuring system. The
// UI component starts from it and adds what only it knows; a test starts from it and swaps what
// its case needs.
#pragma once
#include "pages/PageContext.h"

PageContext ServiceContext();
// Only what a view of stored results reads: the system, its modes, the grade libraries and their
// look-up, the folders and the texts. It makes no engine, instrument or other service.
PageContext StoredResultsContext();
