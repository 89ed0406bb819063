// The module's binding registrars in their fixed order: Event, GUI, GUILayoutUtility (the
// layout code's window rects), GUISettings, the styles and their states, GUIUtility with
// GUIClip, ObjectGUIState and the container calls. The style painter's registrar takes its
// place after GUIUtility's as it lands.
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
    RegisterGUIStyleBindings();
    RegisterGUIUtilityBindings();
    RegisterObjectGUIStateBindings();
    RegisterGUIContainerBindings();
}
} // namespace morix
