#pragma once
// A listed scene's image effects ("imageEffects"): the camera's "OnRenderImage" scripts in their order.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// One "OnRenderImage" step on the listed scene's camera: every pixel of its image becomes
// (texel * scale + offset) / (1 + texel * divisor) (inverting: scale -1, offset 1; tinting: scale
// the tint; an HDR image into bytes: scale 1, divisor 1, c / (1 + c)).
struct ListedImageEffect
{
    ColorRGBA scale;
    ColorRGBA offset;
    ColorRGBA divisor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
};

struct ListedImageEffects final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kImageEffects;

    // In the order of the camera's components.
    std::vector<ListedImageEffect> effects;
};
} // namespace morix
