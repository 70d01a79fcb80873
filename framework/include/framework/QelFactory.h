// The object factory's two exports, as the factory client binds them by name, and the conventions
// a registering module relies on.
#pragma once
#include "framework/QelObject.h"

// Registration flags. Every framework class registers with kQelRegisterCreator (1): each create calls
// the creator and hands back a new object that belongs to the caller. A service registers with
// kQelRegisterSingleton set (kQelRegisterCreator | kQelRegisterSingleton, that is 3): the first create
// calls the creator once and the factory keeps that object (and the reference the creator gave it)
// until the process ends; every create, and every lookup with the suffix below that finds it, hands
// out the same object with one more reference (AddRef) that the caller gives back with Release.
inline constexpr int kQelRegisterCreator = 0x1;
inline constexpr int kQelRegisterSingleton = 0x2;

// An ID text followed by this suffix only looks up a living singleton; it never creates one.
inline constexpr const char16_t* kQelNoCreateSuffix = u"-SINGLETON_NO_CREATE";
// Characters of an ID text that count (after the suffix is stripped).
inline constexpr int kQelIdSignificantChars = 49;

// Results of the factory besides S_OK. A second registration of an ID leaves the first in place and
// answers S_FALSE.
inline constexpr plat::HRESULT kQelClassNotRegistered = static_cast<plat::HRESULT>(0x80040154u);
inline constexpr plat::HRESULT kQelSingletonNotCreated = static_cast<plat::HRESULT>(0x80040111u);

// "QelCreateObject"(ID text, out, creator): the creator argument is ignored.
using QelCreateObjectFunction = plat::HRESULT (*)(const char16_t* id, QelObject** out, QelCreatorFunction creator);
// "QelRegisterInterface"(ID text, flags, creator).
using QelRegisterInterfaceFunction = plat::HRESULT (*)(const char16_t* id, int flags, QelCreatorFunction creator);

inline constexpr const char16_t* kQelFactoryModuleName = u"QuelvaFactory.qvl";
