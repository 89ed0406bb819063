#pragma once
// A listed scene's GUI texture ("guiTexture").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A GUI texture of one white texel over a pixel rectangle (x, y from the bottom left), tinted
// by its colour (the GUI shader doubles it).
struct ListedGUITexture final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kGUITexture;

    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    ColorRGBA color;
};
} // namespace morix
