// Record-set cells: kept below every page folder so the trend view reads them too.
#pragma once
#include "pages/RowFields.h"
