// The style drawing the native controls call on repaint. Backgrounds, images and text come from
// a style's state textures and the text service; until styles draw, a repaint of a control draws
// nothing and changes no state.
#include "Modules/IMGUI/Controls/GUIControls.h"

namespace morix
{
void DrawGUIStyle(GUIState&, GUIStyle*, const Rectf&, const GUIContent&, bool, bool, bool, bool) {}

void DrawGUIStyleControl(GUIState& state, GUIStyle* style, const Rectf& rect, const GUIContent& content, int32_t, bool on)
{
    DrawGUIStyle(state, style, rect, content, false, false, on, false);
}
} // namespace morix
