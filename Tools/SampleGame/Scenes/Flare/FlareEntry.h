#pragma once
// A listed scene's lens flare ("flare") on one of its lights.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The lens flare of one of the scene's lights: one element of one white texel, of the size (in
// hundredths of the view depth) and colour, neither zoomed nor coloured by the light.
struct ListedFlare final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kFlare;

    int32_t light = 0;
    float size = 10.0f;
    ColorRGBA color;
};
} // namespace morix
