// The internal calls of "MorixEngine.LayerMask": the names of the 32 layers in the tag
// manager, both ways. A layer outside 0 to 31 logs "Layer index out of bounds" and answers
// the empty string; a name no layer has answers -1; neither throws. Without a tag manager
// every layer is unnamed. Main thread.

#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
MonoString* LayerMask_LayerToName(int32_t layer)
{
    if (layer < 0 || layer >= kLayerCount)
    {
        MORIX_LOG_ERROR("Layer index out of bounds");
        return NewManagedStringWithLength("", 0);
    }
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return NewManagedStringWithLength("", 0);
    const String& name = tags->LayerToString(static_cast<uint32_t>(layer));
    return NewManagedStringWithLength(name.c_str(), static_cast<uint32_t>(name.size()));
}

int32_t LayerMask_NameToLayer(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->StringToLayer(ConvertManagedStringArgument(name)) : -1;
}
} // namespace

// Registered one by one, in this order.
void RegisterLayerMaskBindings()
{
    RegisterInternalCall("MorixEngine.LayerMask::LayerToName", reinterpret_cast<const void*>(&LayerMask_LayerToName));
    RegisterInternalCall("MorixEngine.LayerMask::NameToLayer", reinterpret_cast<const void*>(&LayerMask_NameToLayer));
}
} // namespace morix
