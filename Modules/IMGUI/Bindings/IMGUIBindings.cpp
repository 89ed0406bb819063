// The module's binding registrars in their fixed order: Event, GUI, GUILayoutUtility (the
// layout code's window rects), GUISettings, the styles and their states, GUIUtility with
// GUIClip, the style painter, ObjectGUIState, the container calls, then the flexbox layout's two.
#include "Modules/IMGUI/Bindings/IMGUIBindings.h"

#include "Modules/IMGUI/Bindings/IMGUIBindingTables.h"
#include "Modules/IMGUI/Bindings/StylePainterBindings.h"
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
    RegisterStylePainterBindings();
    RegisterObjectGUIStateBindings();
    RegisterGUIContainerBindings();
    RegisterCSSLayoutBindings();
    RegisterCSSLayoutCallbacksBindings();
}
} // namespace morix
