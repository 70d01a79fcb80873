// The list-box helpers live with the pages (the option pages below the shell use them too).
#pragma once
#include "pages/ListBoxHelpers.h"
