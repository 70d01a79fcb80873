// The export of a framework module: an object by ID, for a caller that loaded the module file.
#pragma once
#include "framework/QelObject.h"

// Writes 0 to status when given; null for a null ID or when the factory created nothing.
extern "C" QUELVA_EXPORT QelObject* GetQuelva(const char16_t* id, void* reserved1, void* reserved2,
                                              plat::HRESULT* status);
using GetQuelvaFunction = QelObject* (*)(const char16_t* id, void*, void*, plat::HRESULT* status);
