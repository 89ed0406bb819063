#pragma once
// A listed scene's script draws ("scriptDraws"): what a script of its camera draws itself.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// What a script of the camera draws itself ("scriptDraws"): into a render texture of size
// texels a side (32-bit colour, a depth buffer, point-sampled) that it makes the target, it
// clears it to clearColor and draws one triangle procedurally in triangleColor, corners
// (-1, -1), (triangleCorner, -1) and (-1, triangleCorner) in clip space; then it copies a
// checker texture of checkerSize texels (cells of checkerCell texels, colour 0 where the cells'
// x + y is even) into it at texel (copyX, copyY) on the device, and after the camera renders
// draws the quad of corners (+-1, +-1, 0), uv 0 to 1, placed at quadPosition and scaled by
// quadScale, with that texture unlit.
struct ListedScriptDraws final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kScriptDraws;

    int32_t size = 16;
    ColorRGBA clearColor;
    float triangleCorner = 1.0f;
    ColorRGBA triangleColor;
    int32_t checkerSize = 8;
    int32_t checkerCell = 4;
    ColorRGBA checkerColors[2];
    int32_t copyX = 0;
    int32_t copyY = 0;
    Vector3f quadPosition;
    float quadScale = 1.0f;
};
} // namespace morix
