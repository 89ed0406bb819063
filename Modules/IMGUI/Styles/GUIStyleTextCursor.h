#pragma once
// Text fields' caret and selection on a GUI style: where a character index sits, which index
// lies under a point, and the caret, selection highlight and composition underline drawn with
// the white texture through the GUI texture clip material, all from the same cached layout the
// style draws its text with. Indices from scripts are clamped to the text before use.
//
// Threads: main thread only, inside an OnGUI pass.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
struct GUIContent;
struct GUIStyle;
struct GUIStyleState;
struct GUIState;

// (0, 0) and 0 without a layout.
Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index);
int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const Vector2f& position);

// The rects a caret (one) or a selection (one to three) covers, in GUI space without the clip
// offset; the count.
int32_t GetGUITextSelectionRects(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                                 Rectf pieces[3]);
// The composition underline's pieces, one per line it spans.
void GetGUICompositionRects(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                            dynamic_array<Rectf>& pieces);

void DrawGUIStyleCursor(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index,
                        const ColorRGBA& caretColor);
void DrawGUIStyleWithTextSelection(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover,
                                   bool active, bool on, bool keyboardFocus, bool composition, int32_t first, int32_t last,
                                   const ColorRGBA& caretColor, const ColorRGBA& selectionColor);
void DrawGUIStyleTextSelection(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                               const ColorRGBA& caretColor, const ColorRGBA& selectionColor);
void DrawGUIStyleComposition(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                             const GUIStyleState& state);
} // namespace morix
