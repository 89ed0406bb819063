// The module's binding registrars in their fixed order: Event, GUI, GUILayoutUtility (the
// layout code's window rects), GUISettings, GUIUtility with GUIClip, ObjectGUIState and the
// container calls. The registrars of the classes not built yet (styles, the style painter) take
// their places between them as they land.
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"

namespace morix
{
void RegisterIMGUIBindings()
{
    RegisterEventBindings();
    RegisterGUIBindings();
    RegisterGUILayoutUtilityBindings();
    RegisterGUISettingsBindings();
    RegisterGUIUtilityBindings();
    RegisterObjectGUIStateBindings();
    RegisterGUIContainerBindings();
}
} // namespace morix
