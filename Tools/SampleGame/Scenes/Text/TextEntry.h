#pragma once
// A listed scene's text ("text"): a TextMesh label in the scene and a GUIText overlay in the
// camera's GUI layer, both in the built-in dynamic font "Arial.ttf".
//
// Threads: any; no shared state.

#include <string>

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The label: its text, place, anchor, alignment, character size, font size and colour.
struct ListedTextLabel
{
    std::string text;
    Vector3f position;
    int32_t anchor = 0;
    int32_t alignment = 0;
    float characterSize = 1.0f;
    int32_t fontSize = 0;
    ColorRGBA color;
};

// The overlay: its rich text, its place in the viewport (0..1, y up), its pixel offset, anchor
// and colour; pixel-exact.
struct ListedTextOverlay
{
    std::string text;
    Vector2f position;
    Vector2f pixelOffset;
    int32_t anchor = 0;
    ColorRGBA color;
};

struct ListedText final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kText;

    ListedTextLabel label;
    // The overlay is optional.
    bool hasOverlay = false;
    ListedTextOverlay overlay;
};
} // namespace morix
