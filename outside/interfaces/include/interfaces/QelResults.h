// Result codes of the service components besides the platform's.
#pragma once
#include "platform/Types.h"

// A name that is already in use (a user, a method).
inline constexpr plat::HRESULT QEL_E_ALREADY_EXISTS = static_cast<plat::HRESULT>(0x80040207u);
// An operation on something that is not stored.
inline constexpr plat::HRESULT QEL_E_NOT_FOUND = static_cast<plat::HRESULT>(0x80040208u);
// The system has not been started, or has been shut down.
inline constexpr plat::HRESULT QEL_E_NOT_RUNNING = static_cast<plat::HRESULT>(0x80040209u);
// The object's subject (a deleted method, a terminated engine) no longer exists.
inline constexpr plat::HRESULT QEL_E_GONE = static_cast<plat::HRESULT>(0x8004020Au);
