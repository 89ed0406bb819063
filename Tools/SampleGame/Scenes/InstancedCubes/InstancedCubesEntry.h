#pragma once
// A listed scene's instanced cubes ("instancedCubes"), which a script draws each frame.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The drawn cube once per world matrix, by one instanced draw of a script each frame.
struct ListedInstancedCubes final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kInstancedCubes;

    ColorRGBA color;
    std::vector<Matrix4x4f> matrices;
    bool castShadows = true;
    bool receiveShadows = false;
};
} // namespace morix
