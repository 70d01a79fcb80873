// The helpers live with the page machinery, so page folders reach them too.
#pragma once
#include "pages/WndHelper.h"
