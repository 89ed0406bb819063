#pragma once
// A listed scene's command buffer ("commandBuffer"), which a script of its camera records.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A command buffer a script of the camera records and adds at a camera event
// ("commandBuffer"): a temporary render texture of "size" texels cleared to "clearColor", then
// blitted over the camera's target through a material that keeps the target outside "rect"
// (x0, y0, x1, y1 as fractions of the target from its bottom left, a global vector) and writes
// texel x "tint" (a global vector, as given) inside it.
struct ListedCommandBuffer final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kCommandBuffer;

    int32_t event = 11;
    int32_t size = 16;
    ColorRGBA clearColor;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
} // namespace morix
