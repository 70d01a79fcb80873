// The handheld framework's base object interface ID, answered by every object the bridge makes.
#pragma once
#include "platform/Com.h"

inline constexpr plat::IID kIidHandheldObject = {0x3E3CB912, 0x6DE0, 0x4B89, {0xAA, 0x40, 0xFE, 0xB9, 0x58, 0xC5, 0xBC, 0x00}};
