// The list-box helpers live below every page folder, which share them.
#pragma once
#include "pages/ListBoxHelpers.h"
