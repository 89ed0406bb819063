#pragma once
// What the text components share: the built-in default font, where a laid-out block sits
// relative to its anchor point, and the packed colour they store.
//
// Main thread (GetDefaultFont); the rest any thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
class Font;

// The built-in "Arial.ttf": looked up while not found yet, then kept for the run. Null when
// the built-in resources have none.
Font* GetDefaultFont();
// Whether the default font has been found (and is kept).
bool IsDefaultFontFound();
// Forgets a found default font (the built-in resources were unloaded).
void ForgetDefaultFont();

// The offset of a W by H block's top-left corner from its anchor point (0 to 8, row by row:
// upper, middle, lower by left, centre, right), y upward; snapped to whole units when asked.
// Other anchors give (0, 0).
Vector2f GetTextAnchorOffset(int32_t anchor, float width, float height, bool pixelCorrect);

// Each channel clamped to 0..1 (NaN gives 0), times 255 plus 0.5, truncated.
ColorRGBA32 PackColor(const ColorRGBA& color);
ColorRGBA UnpackColor(const ColorRGBA32& color);
} // namespace morix
