#pragma once
// A listed scene's two camera views ("cameraViews"), which a script of its main camera sets up.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// Two views of a scene that a script of its main camera sets up when the scene starts: it finds
// that camera through Camera.main and gives it mainRect, then gives the scene's other camera
// ("second", drawn after it, whose field of view the builder leaves at 60, its rect whole and its
// culling mask everything) its rect, field of view and culling mask; and it gives the renderer of
// cube swapCube a copy of its material in swapColor. Rects are x, y, width, height as fractions
// of the screen from its bottom left.
struct ListedCameraViews final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kCameraViews;

    float mainRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    SceneCamera second;
    float secondRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t secondCullingMask = 0xFFFFFFFFu;
    int32_t swapCube = 0;
    ColorRGBA swapColor;
};
} // namespace morix
