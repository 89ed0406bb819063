#pragma once
// How a GUI style draws one element: the state to draw by hover, active, on and keyboard focus
// (a state without a background never replaces the normal one), the background nine-sliced over
// the element's rect grown by the overflow, and the image and text laid out inside the rect
// shrunk by the padding, clipped to the content when the style asks. Everything is in the
// current display's GUI space and clipped through the GUI clip texture rect.
//
// Threads: main thread only, inside an OnGUI pass.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"

namespace morix
{
struct GUIState;
struct GUIContent;

enum GUIStyleStateIndex : int32_t
{
    kGUIStyleNormal = 0,
    kGUIStyleHover = 1,
    kGUIStyleActive = 2,
    kGUIStyleFocused = 3,
    kGUIStyleOnNormal = 4,
    kGUIStyleOnHover = 5,
    kGUIStyleOnActive = 6,
    kGUIStyleOnFocused = 7,
};
enum GUIStyleOffsetIndex : int32_t
{
    kGUIStyleBorder = 0,
    kGUIStyleMargin = 1,
    kGUIStylePadding = 2,
    kGUIStyleOverflow = 3,
};
// Image positions; any other stored value lays out nothing.
enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

// Whether the state's background resolves to a texture (in memory or loadable).
bool GUIStyleStateHasBackground(const GUIStyleState& state);
GUIStyleStateIndex GetGUIStyleDrawState(const GUIStyle& style, const GUIState& gui, bool hover, bool active, bool on, bool keyboardFocus);

struct GUIContentLayout
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f totalSize;
    // The image size after fitting.
    Vector2f imageSize;
};
GUIContentLayout LayoutGUIStyleContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                       int32_t alignment, Vector2f contentOffset);

// The two halves of a draw, over the already aligned draw rect: the background sets the clip
// texture rect to the visible rect first, always; the content narrows it while clipping and
// sets it back.
void DrawGUIStyleBackground(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIStyleState& state);
void DrawGUIStyleContent(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, const GUIStyleState& state);
// The rect shrunk by the style's padding (not aligned).
Rectf GetGUIStylePaddedRect(const GUIStyle& style, const Rectf& rect);
// The overlap of two rects; no overlap gives zero sizes.
Rectf IntersectGUIRects(const Rectf& a, const Rectf& b);
// The draw rect of a style: fixed sizes replace the rect's, then aligned to device pixels.
Rectf GetGUIStyleDrawRect(const GUIStyle& style, const Rectf& rect);

// The flags DrawControl derives from the control ID; posts the tooltip as it draws.
struct GUIControlDrawFlags
{
    bool mouseOver = false;
    bool hover = false;
    bool active = false;
    bool keyboardFocus = false;
};
GUIControlDrawFlags GetGUIControlDrawFlags(GUIState& gui, const Rectf& rect, int32_t controlID);

// Left and top inclusive, right and bottom exclusive.
inline bool GUIRectContains(const Rectf& rect, const Vector2f& point) { return rect.Contains(point.x, point.y); }

// The style drawing the controls call on repaint (draw state flags, the ID for DrawControl);
// a null style draws nothing.
void DrawGUIStyle(GUIState& state, GUIStyle* style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                  bool hasKeyboardFocus);
void DrawGUIStyleControl(GUIState& state, GUIStyle* style, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on);
} // namespace morix
