/*
 * Holds the installed hook record in one slot and forwards three lookups through it. Only the
 * pointer is stored, so the record must outlive its installation.
 */
#include "Runtime/Mono/ScriptingManagerHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptingManagerHooks*> s_Hooks;
} // namespace

void SetScriptingManagerHooks(const ScriptingManagerHooks* hooks) { s_Hooks.Set(hooks); }
const ScriptingManagerHooks* GetScriptingManagerHooks() { return s_Hooks.Get(); }

MonoImage* GetEngineAssemblyImage(int32_t assemblyIndex)
{
    const ScriptingManagerHooks* hooks = s_Hooks.Get();
    // The slot is read once, so the tests and the call use the same record; a record may also
    // leave single entries null.
    return hooks != nullptr && hooks->getAssemblyImage != nullptr ? hooks->getAssemblyImage(assemblyIndex) : nullptr;
}

MonoClass* FindClassThroughScriptingManager(const String& nameSpace, const String& name)
{
    const ScriptingManagerHooks* hooks = s_Hooks.Get();
    return hooks != nullptr && hooks->findClass != nullptr ? hooks->findClass(nameSpace, name) : nullptr;
}

MonoMethod* GetEngineManagedMethod(EngineManagedMethod method)
{
    const ScriptingManagerHooks* hooks = s_Hooks.Get();
    return hooks != nullptr && hooks->getEngineMethod != nullptr ? hooks->getEngineMethod(method) : nullptr;
}
} // namespace morix
