// The whole platform layer in one include.
#pragma once
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Types.h"
