// The user-factor page's interface lives with the pages, which implement it.
#pragma once
#include "pages/UserFactorsPage.h"
