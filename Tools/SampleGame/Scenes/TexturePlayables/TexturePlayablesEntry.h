#pragma once
// A listed scene's texture playables ("texturePlayables"): the graph a script of its camera builds.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A graph of texture playables a script of the camera builds ("texturePlayables"): two cameras of
// its own clearing render textures of size texels a side to firstColor and secondColor, a camera
// playable of each feeding a texture mixer at firstWeight and secondWeight, the mixer the source
// of a texture output whose target (point-sampled) the script shows after the camera renders on
// the quad of corners (+-1, +-1, 0), uv 0 to 1, placed at quadPosition and scaled by quadScale,
// unlit. With materialEffect ("effect" true) the two camera playables feed, in that order, a
// material effect playable of the playable effect shader in place of the mixer, the weights its
// material's.
struct ListedTexturePlayables final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kTexturePlayables;

    int32_t size = 16;
    ColorRGBA firstColor;
    float firstWeight = 1.0f;
    ColorRGBA secondColor;
    float secondWeight = 0.0f;
    Vector3f quadPosition;
    float quadScale = 1.0f;
    bool materialEffect = false;
};
} // namespace morix
