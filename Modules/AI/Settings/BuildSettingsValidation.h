#pragma once
// The clamps the builder applies to a build settings record, and the advice texts the scripting
// validation report shows. ValidateBuildSettings copies the given record into the validated one
// and applies the rules in order, each reading the values the earlier ones fixed; with a message
// list it appends one text per rule that fires. It never fails.
//
// A field that is not finite (radius, height, slope, climb, a manual cell size) takes its
// default, with its rule's message where the rule has one: the comparisons of the rules would
// let NaN through into the builder's integer cell counts. The cell counts convert to int with
// saturation, so huge finite values give counts at the int limits rather than undefined ones.
//
// Threads: any (no shared state).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

namespace morix
{
struct AABB;

enum BuildSettingsMessage : int32_t
{
#define MORIX_BUILD_SETTINGS_MESSAGE(name, format) kBuildSettingsMessage##name,
#include "Modules/AI/Settings/BuildSettingsMessages.inc"
#undef MORIX_BUILD_SETTINGS_MESSAGE
    kBuildSettingsMessageCount
};
// The printf format of a message; null for a value outside the list.
const char* GetBuildSettingsMessageFormat(BuildSettingsMessage message);

// The limits of the rules.
inline constexpr float kMinimumAutomaticCellRadius = 0.05f;
inline constexpr float kMinimumAgentHeight = 0.001f;
inline constexpr float kMaximumAdvisedSlope = 60.0f;
inline constexpr float kMinimumCellSize = 0.01f;
inline constexpr int32_t kMinimumTileSize = 16;
inline constexpr int32_t kMaximumTileSize = 1024;
inline constexpr int32_t kAutomaticTileSize = 256;

// bounds: the build's local box (only its vertical extent is read). messages may be null.
void ValidateBuildSettings(NavMeshBuildSettings& validated, dynamic_array<String>* messages, const NavMeshBuildSettings& given,
                           const AABB& bounds);
} // namespace morix
