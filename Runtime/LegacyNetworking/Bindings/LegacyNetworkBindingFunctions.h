#pragma once
// The declarations of every entry function of legacy networking's two tables, made from their
// rows (LegacyNetworkBindings.inc, PingBindings.inc); each is defined by hand in its class's
// source. Main thread, as the calls.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// A managed bool as it crosses: one byte, any non-zero byte true.
using NetBool = uint8_t;

#define MORIX_NETWORK_CALL(Class, member, Return, Parameters) Return Class##_##member Parameters;
#define MORIX_NETWORK_CONSTRUCTOR(Class, Parameters) void Class##_ctor Parameters;
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.inc"
#include "Runtime/LegacyNetworking/Bindings/PingBindings.inc"
#undef MORIX_NETWORK_CALL
#undef MORIX_NETWORK_CONSTRUCTOR

// How many entries the library serves now, and how many the surface has.
constexpr size_t kLegacyNetworkCallCount = 109;
constexpr size_t kPingCallCount = 5;
} // namespace morix
