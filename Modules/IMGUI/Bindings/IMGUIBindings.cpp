// The module's internal calls. RegisterIMGUIBindings runs once from the bindings-registration
// list; the script-side ObjectGUIState holds its native control-ID list as a plain pointer.
#include "Modules/IMGUI/IMGUIModule.h"

#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"

namespace morix
{
namespace
{
void* ObjectGUIState_Internal_Create() { return CreateObjectGUIState(); }
void ObjectGUIState_Internal_Destroy(void* list) { DestroyObjectGUIState(static_cast<ObjectGUIState*>(list)); }

void RegisterObjectGUIStateBindings()
{
    RegisterInternalCall("MorixEngine.ObjectGUIState::Internal_Create", reinterpret_cast<const void*>(&ObjectGUIState_Internal_Create));
    RegisterInternalCall("MorixEngine.ObjectGUIState::Internal_Destroy", reinterpret_cast<const void*>(&ObjectGUIState_Internal_Destroy));
}
} // namespace

void RegisterIMGUIBindings() { RegisterObjectGUIStateBindings(); }
} // namespace morix
