#pragma once
// A listed scene's custom render texture ("customTexture"), which a cube of "texture" "custom" shows.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// One zone of a custom render texture: its centre and size as fractions of the texture, and
// the colour its update pass writes there.
struct ListedTextureZone
{
    float centerX = 0.5f;
    float centerY = 0.5f;
    float sizeX = 1.0f;
    float sizeY = 1.0f;
    ColorRGBA color;
};

// A square custom render texture of the scene ("customTexture"), sampled point-filtered:
// initialised once to its colour, then updated once by a pass that fills its zones, each with
// its colour (the pass tells the zones apart by their primitive ids).
struct ListedCustomTexture final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kCustomTexture;

    int32_t size = 64;
    ColorRGBA initColor;
    std::vector<ListedTextureZone> zones;
};
} // namespace morix
