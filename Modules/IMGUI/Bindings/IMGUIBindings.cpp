// The module's binding registrars in their fixed order: Event, GUI, GUILayoutUtility (the
// layout code's window rects), GUISettings, the styles and their states, GUIUtility with
// GUIClip, ObjectGUIState, the container calls, then the flexbox layout's two. The style
// painter's registrar takes its place after GUIUtility's as it lands.
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"
#include "Modules/IMGUI/Flexbox/CSSLayoutBindings.h"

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
    RegisterCSSLayoutBindings();
    RegisterCSSLayoutCallbacksBindings();
}
} // namespace morix
