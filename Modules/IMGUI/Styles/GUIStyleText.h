#pragma once
// The text side of a GUI style: the one lookup every draw and measurement takes its laid-out
// text from (the text service's cached generator, keyed by text, font, alignment, wrap width,
// scale, colour, size and style), its drawing through the GUI text clip material, and the
// measurements the scripting layout asks for before anything is drawn. Without the text
// service, or without any font, no text is laid out: texts measure 0, characters that fit 0.
//
// Threads: main thread only, inside an OnGUI pass.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
struct GUIContent;
struct GUIStyle;
struct GUIState;
struct TextMeshGeneratorResult;
class UTF16String;

// The laid-out text of the content for the element rect, or null. The colourless form uses
// the normal state's text colour under the GUI colours (the colour is part of the key).
TextMeshGeneratorResult* GetGUIStyleTextGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content);
TextMeshGeneratorResult* GetGUIStyleTextGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content, uint32_t packedColor);
// Where a laid-out text of height gh and this anchor starts inside the text rect (the layout
// aligns its lines around x = 0 itself); any other anchor starts at (0, 0).
Vector2f GetGUITextOrigin(int32_t anchor, const Rectf& textRect, float gh);
// Draws the laid-out text placed in the text rect by its anchor.
void DrawGUIStyleText(const GUIStyle& style, const Rectf& textRect, TextMeshGeneratorResult& generator);

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content);
// Maximum width and height, 0 or less meaning no limit.
Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f constraints);
float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width);
// Leaves both outputs as they were without the text service.
void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
float GetGUIStyleLineHeight(const GUIStyle& style);
int32_t GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width);

// The image fitting of the constrained measurement: image (iw, ih) and text (tw, th) to the
// size (width, height), before padding.
Vector2f FitGUIStyleContentToConstraints(int32_t imagePosition, Vector2f imageSize, Vector2f textSize, Vector2f constraints);
} // namespace morix
