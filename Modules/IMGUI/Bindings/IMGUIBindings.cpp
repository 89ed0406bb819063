// The module's binding registrars in their fixed order: Event, GUI, GUILayoutUtility (the
// layout code's window rects), GUISettings, the styles and their states, GUIUtility with
// GUIClip, the style painter, ObjectGUIState and the container calls.
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"
#include "Modules/IMGUI/Bindings/StylePainterBindings.h"

namespace morix
{
void RegisterIMGUIBindings()
{
    RegisterEventBindings();
    RegisterGUIBindings();
    RegisterGUILayoutUtilityBindings();
    RegisterGUISettingsBindings();
    RegisterGUIStyleBindings();
    RegisterGUIUtilityBindings();
    RegisterStylePainterBindings();
    RegisterObjectGUIStateBindings();
    RegisterGUIContainerBindings();
}
} // namespace morix
