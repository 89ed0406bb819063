#pragma once
// A listed scene's skinned ribbon ("skinnedRibbon"): two bones a script turns (or an Animator,
// Scenes/Animator) and the ribbon mesh they deform.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// One bone of the skinned ribbon: bound at bind (its bind pose translates by -bind), placed at
// position under the rig and turned about z by degrees + degreesPerFrame x min(frames since the
// scene's load, turnFrames) by the bone script (the three absent, 0, in a scene whose Animator
// turns the bones).
struct ListedRibbonBone
{
    Vector3f bind;
    Vector3f position;
    float degrees = 0.0f;
    float degreesPerFrame = 0.0f;
    int32_t turnFrames = 0;
};

// A two-bone ribbon drawn by a skinned mesh renderer at the rig's origin: columns quads from
// x = left, columnWidth wide, from y = bottom to top at z = 0, normals (0, 0, -1); bone 1's
// weight rises from 0 at x = blendFrom to 1 at blendTo, bone 0 has the rest. One white texel
// times its colour, lit.
struct ListedSkinnedRibbon final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kSkinnedRibbon;

    ColorRGBA color;
    Vector3f rig;
    int32_t columns = 1;
    float left = 0.0f;
    float columnWidth = 1.0f;
    float bottom = 0.0f;
    float top = 1.0f;
    float blendFrom = 0.0f;
    float blendTo = 1.0f;
    ListedRibbonBone bones[2];
};
} // namespace morix
