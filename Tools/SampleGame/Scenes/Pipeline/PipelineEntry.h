#pragma once
// A listed scene drawn by the game's own render pipeline ("pipeline" true): a script of the camera
// sets a pipeline asset of the game's own in the graphics settings while the scene plays, whose
// pipeline draws the scene in place of the built-in loop.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
struct ListedPipeline final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kPipeline;
};
} // namespace morix
