#include "Modules/UI/Canvas/UIManagedCallbacks.h"

#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kUIModuleAssembly = "MorixEngine.UIModule.dll";

namespace
{
constexpr const char* kNamespace = "MorixEngine";

MonoMethod* s_SendWillRenderCanvases = nullptr;
// Whether this domain's look-up ran (a missing method is looked up, and logged, once).
bool s_LookedUp = false;
bool s_DomainCallbacksRegistered = false;

void LookUpUIManagedCallbacks()
{
    if (s_LookedUp || GetMonoManagerInstance() == nullptr)
        return;
    // A game without the module's assembly has no managed canvas: its look-up would only log.
    if (FindManagedClassByPath(kUIModuleAssembly, kNamespace, "Canvas") == nullptr)
        return;
    s_LookedUp = true;
    s_SendWillRenderCanvases = FindManagedMethodOrLog(kUIModuleAssembly, kNamespace, "Canvas", "SendWillRenderCanvases");
}
} // namespace

MonoMethod* GetSendWillRenderCanvasesMethod()
{
    if (!s_DomainCallbacksRegistered)
    {
        // Dropped before a domain unloads, looked up again once the next one exists.
        RegisterDomainCallbacks(&LookUpUIManagedCallbacks, &ReleaseUIManagedCallbacks);
        s_DomainCallbacksRegistered = true;
    }
    LookUpUIManagedCallbacks();
    return s_SendWillRenderCanvases;
}

void ReleaseUIManagedCallbacks()
{
    s_SendWillRenderCanvases = nullptr;
    s_LookedUp = false;
}

void SendWillRenderCanvases()
{
    MonoMethod* method = GetSendWillRenderCanvasesMethod();
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
}
} // namespace morix
