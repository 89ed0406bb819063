#pragma once
// A listed scene's indirect draws ("indirectDraws"): the quads a script of its camera draws with
// counts a buffer holds.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The quads a script of the camera draws each frame with counts a compute buffer holds
// ("indirectDraws"): the quad of corners (+-1, +-1, 0) scaled by quadScale about quadPosition,
// drawn by one indirect draw whose buffer asks for count instances, instance i moved by i x step,
// unlit in color. Each frame it also asks for the same draw moved by releasedOffset from a buffer
// it releases at once, which therefore draws nothing.
struct ListedIndirectDraws final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kIndirectDraws;

    int32_t count = 1;
    ColorRGBA color;
    Vector3f quadPosition;
    float quadScale = 1.0f;
    Vector3f step;
    Vector3f releasedOffset;
};
} // namespace morix
